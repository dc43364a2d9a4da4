#include "shell/modules/store/store.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/logging.hpp"

namespace vintrel_lib::shell::modules {

namespace {

constexpr const char* kLogTarget = "vintrel_lib::shell::store";

std::string system_error(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

struct Loaded {
  Json data = Json::object();
  bool keep_aside = false;
};

Loaded load_file(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return {};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) return {Json::object(), true};
  Json data = Json::parse(text.str(), nullptr, false);
  if (data.is_discarded() || !data.is_object()) return {Json::object(), true};
  return {std::move(data), false};
}

bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Temporary file beside the target, flushed to disk, then renamed over it: a reader sees the old
// file or the new one, never a part.
Result<void> write_atomically(const std::filesystem::path& file, const std::string& text) {
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_error("failed to create " + temp, errno));
  struct stat existing {};
  if (::stat(file.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
  bool ok = write_all(fd, text) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    if (ok) error = errno;
    ::unlink(temp.c_str());
    return fail(system_error("failed to write " + file.string(), error));
  }
  int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace

// ---- automatic saving ---------------------------------------------------------------------------

class StoreSaver {
 public:
  StoreSaver() : thread_([this] { run(); }) {}
  ~StoreSaver() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // The first change not yet saved decides the time; later ones ride along with it.
  void schedule(std::shared_ptr<Store> store, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    Store* key = store.get();
    if (pending_.contains(key)) return;
    pending_.emplace(key, Pending{std::move(store), std::chrono::steady_clock::now() + delay});
    wake_.notify_all();
  }

 private:
  struct Pending {
    std::shared_ptr<Store> store;
    std::chrono::steady_clock::time_point due;
  };

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto next = pending_.begin();
      for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->second.due < next->second.due) next = it;
      }
      if (std::chrono::steady_clock::now() < next->second.due) {
        wake_.wait_until(lock, next->second.due);
        continue;
      }
      std::shared_ptr<Store> store = std::move(next->second.store);
      pending_.erase(next);
      lock.unlock();
      if (auto saved = store->save_if_changed(); !saved) {
        logging::get(kLogTarget)
            ->error("failed to save store {}: {}", logging::log_text(store->name()),
                    logging::log_text(saved.error()));
      }
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Store*, Pending> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

// ---- one store ----------------------------------------------------------------------------------

Store::Store(std::string name, std::filesystem::path file)
    : name_(std::move(name)), file_(std::move(file)) {
  Loaded loaded = load_file(file_);
  data_ = std::move(loaded.data);
  keep_aside_ = loaded.keep_aside;
}

std::optional<Json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void Store::set(const std::string& key, Json value) {
  std::unique_lock lock(mutex_);
  data_[key] = std::move(value);
  changed(lock);
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

bool Store::remove(const std::string& key) {
  std::unique_lock lock(mutex_);
  if (data_.erase(key) == 0) return false;
  changed(lock);
  return true;
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  for (const auto& item : data_.items()) keys.push_back(item.key());
  return keys;
}

std::vector<Json> Store::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> values;
  for (const auto& item : data_.items()) values.push_back(item.value());
  return values;
}

std::vector<std::pair<std::string, Json>> Store::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, Json>> entries;
  for (const auto& item : data_.items()) entries.emplace_back(item.key(), item.value());
  return entries;
}

std::size_t Store::length() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

void Store::clear() {
  std::unique_lock lock(mutex_);
  data_ = Json::object();
  changed(lock);
}

void Store::reset() { clear(); }

std::optional<std::chrono::milliseconds> Store::auto_save_delay() const {
  std::lock_guard lock(mutex_);
  return auto_save_;
}

void Store::enable_auto_save(std::chrono::milliseconds delay, std::weak_ptr<StoreSaver> saver) {
  std::unique_lock lock(mutex_);
  if (auto_save_) return;
  auto_save_ = delay;
  saver_ = std::move(saver);
  if (version_ != saved_version_) changed(lock);
}

// Called with the lock held after every change; releases it.
void Store::changed(std::unique_lock<std::mutex>& lock) {
  ++version_;
  auto delay = auto_save_;
  auto saver = saver_.lock();
  lock.unlock();
  if (delay && saver) saver->schedule(shared_from_this(), *delay);
  tell_listeners();
}

void Store::tell_listeners() const {
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  for (const auto& listener : listeners) listener(*this);
}

std::uint64_t Store::add_listener(Listener listener) {
  std::lock_guard lock(listeners_mutex_);
  const std::uint64_t id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void Store::remove_listener(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
}

Result<void> Store::save() {
  std::lock_guard writing(save_mutex_);
  std::string text;
  std::uint64_t version;
  bool keep_aside;
  {
    std::lock_guard lock(mutex_);
    text = data_.dump(2, ' ', false, Json::error_handler_t::replace);
    version = version_;
    keep_aside = keep_aside_;
  }
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error)
    return fail("failed to create " + file_.parent_path().string() + ": " + error.message());
  if (keep_aside && std::filesystem::exists(file_, error)) {
    std::filesystem::path aside = file_;
    aside += ".bak";
    std::filesystem::copy_file(file_, aside, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
      return fail("failed to keep " + file_.string() + " aside as " + aside.string() + ": " +
                  error.message());
    }
  }
  // A store file that is a link (kept with the user's other settings) stays one.
  std::filesystem::path target = file_;
  if (std::filesystem::is_symlink(file_, error)) {
    target = std::filesystem::weakly_canonical(file_, error);
    if (error) return fail("failed to resolve " + file_.string() + ": " + error.message());
  }
  if (auto written = write_atomically(target, text); !written) return written;
  std::lock_guard lock(mutex_);
  keep_aside_ = false;
  saved_version_ = std::max(saved_version_, version);
  return {};
}

Result<void> Store::save_if_changed() {
  {
    std::lock_guard lock(mutex_);
    if (version_ == saved_version_) return {};
  }
  return save();
}

void Store::reload() {
  Loaded loaded = load_file(file_);
  {
    std::lock_guard lock(mutex_);
    data_ = std::move(loaded.data);
    keep_aside_ = loaded.keep_aside;
    saved_version_ = ++version_;
  }
  tell_listeners();
}

// ---- the registry -------------------------------------------------------------------------------

StoreRegistry::StoreRegistry(std::filesystem::path folder)
    : folder_(std::move(folder)), saver_(std::make_shared<StoreSaver>()) {}

StoreRegistry::~StoreRegistry() {
  flush();
  saver_.reset();
}

std::filesystem::path StoreRegistry::default_folder() {
  return std::filesystem::path(g_get_user_data_dir()) / "com.vintrel";
}

Result<void> StoreRegistry::validate_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return fail("invalid store path \"" + name +
                "\": a store is a plain file name in the application data folder");
  }
  return {};
}

Result<std::shared_ptr<Store>> StoreRegistry::open(
    const std::string& name, std::optional<std::chrono::milliseconds> auto_save) {
  if (auto valid = validate_name(name); !valid) return fail(valid.error());
  std::shared_ptr<Store> store;
  {
    std::lock_guard lock(mutex_);
    auto& slot = stores_[name];
    if (!slot) slot = std::make_shared<Store>(name, folder_ / name);
    store = slot;
  }
  if (auto_save) store->enable_auto_save(*auto_save, saver_);
  return store;
}

std::shared_ptr<Store> StoreRegistry::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = stores_.find(name);
  return it == stores_.end() ? nullptr : it->second;
}

void StoreRegistry::flush() {
  std::vector<std::shared_ptr<Store>> stores;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, store] : stores_) stores.push_back(store);
  }
  for (const auto& store : stores) {
    if (!store->auto_save_delay()) continue;
    if (auto saved = store->save_if_changed(); !saved) {
      logging::get(kLogTarget)
          ->error("failed to save store {}: {}", logging::log_text(store->name()),
                  logging::log_text(saved.error()));
    }
  }
}

}  // namespace vintrel_lib::shell::modules
