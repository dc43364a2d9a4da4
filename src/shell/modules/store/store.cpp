/*
 * Keeps one JSON object in memory and writes it to its file. The edits set, remove and clear end
 * in changed(), which raises a version number, releases the data lock, schedules an auto-save if
 * one is on and tells the listeners. save() writes a snapshot and records its version, so
 * comparing the two numbers shows whether anything is unsaved. Separate mutexes guard the data,
 * the listener list and the act of saving.
 */
#include "shell/modules/store/store.hpp"

#include <algorithm>

#include "shell/modules/store/store_file.hpp"
#include "shell/modules/store/store_saver.hpp"

namespace vintrel_lib::shell::modules {

Store::Store(std::string name, std::filesystem::path file)
    : name_(std::move(name)), file_(std::move(file)) {
  LoadedStore loaded = load_store_file(file_);
  data_ = std::move(loaded.data);
  keep_aside_ = loaded.keep_aside;
}

std::optional<Json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  // Returns a copy, so the caller holds nothing that a later edit could change once the lock is
  // gone.
  return *it;
}

void Store::set(const std::string& key, Json value) {
  // A unique_lock, because changed() releases it before it returns. Setting an equal value still
  // counts as a change.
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
  // A missing key is no change: no version step, no auto-save and no listener call.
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
  // The first call wins; a later one changes neither the delay nor the saver.
  if (auto_save_) return;
  auto_save_ = delay;
  saver_ = std::move(saver);
  // Edits made before auto-save was on would otherwise wait for the next edit. Going through
  // changed() also raises the version and calls the listeners.
  if (version_ != saved_version_) changed(lock);
}

// Called with the lock held after every change; releases it.
void Store::changed(std::unique_lock<std::mutex>& lock) {
  ++version_;
  auto delay = auto_save_;
  auto saver = saver_.lock();
  // Listeners receive this store and may call get() or set(), which would deadlock if the lock
  // were still held.
  lock.unlock();
  // shared_from_this needs the store to be owned by a shared_ptr. If the saver is gone, the edit
  // stays in memory until someone saves.
  if (delay && saver) saver->schedule(shared_from_this(), *delay);
  tell_listeners();
}

void Store::tell_listeners() const {
  // Listeners run on a copy of the list, outside its lock, so they may add or remove listeners.
  // One removed during a round may still be called in it.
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
  // Held through the whole write, so an older snapshot cannot land on top of a newer one. It is
  // taken before mutex_, and that order must be kept; edits go on meanwhile.
  std::lock_guard writing(save_mutex_);
  std::string text;
  std::uint64_t version;
  bool keep_aside;
  {
    std::lock_guard lock(mutex_);
    // Invalid UTF-8 is replaced instead of making dump throw. Text and version are read under one
    // lock, so they belong together.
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
  if (auto written = write_store_file(target, text); !written) return written;
  std::lock_guard lock(mutex_);
  // Reached only after a successful write; a failed save leaves the flag and the version as they
  // were, so the next one tries again.
  keep_aside_ = false;
  // If version 5 was written while an edit made it 6, 5 is recorded and the store still counts as
  // changed. The maximum keeps a higher number that reload() set during the write.
  saved_version_ = std::max(saved_version_, version);
  return {};
}

Result<void> Store::save_if_changed() {
  {
    std::lock_guard lock(mutex_);
    // The lock ends with this block because save() takes the same mutex.
    if (version_ == saved_version_) return {};
  }
  return save();
}

void Store::reload() {
  LoadedStore loaded = load_store_file(file_);
  {
    std::lock_guard lock(mutex_);
    data_ = std::move(loaded.data);
    keep_aside_ = loaded.keep_aside;
    // Both numbers move together, so the loaded data counts as saved. Unsaved edits are dropped,
    // and no auto-save is scheduled.
    saved_version_ = ++version_;
  }
  tell_listeners();
}

}  // namespace vintrel_lib::shell::modules
