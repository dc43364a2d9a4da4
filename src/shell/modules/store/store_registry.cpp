/*
 * Keeps one shared Store per file name, so those who open the same name see the same contents.
 * Opening creates the store on first use and, if a delay is given, ties it to the registry's
 * saver. Flushing saves the stores with automatic saving directly on the calling thread, without
 * waiting for their delays.
 */
#include "shell/modules/store/store_registry.hpp"

#include <glib.h>

#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "shell/modules/store/store_saver.hpp"

namespace vintrel_lib::shell::modules {

StoreRegistry::StoreRegistry(std::filesystem::path folder)
    : folder_(std::move(folder)), saver_(std::make_shared<StoreSaver>()) {}

// The flush has to come first: a saver that is stopping leaves its loop without saving what is
// still pending.
StoreRegistry::~StoreRegistry() {
  flush();
  saver_.reset();
}

std::filesystem::path StoreRegistry::default_folder() {
  return std::filesystem::path(g_get_user_data_dir()) / "com.vintrel";
}

// A name with "/" could lead out of the folder, since joining an absolute path replaces the folder
// altogether.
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
    // The slot is looked up and filled under one lock, so two threads opening the same new name
    // get the same store.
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
    // Copying the pointers lets the file writes below run without holding up open and find.
    for (const auto& [name, store] : stores_) stores.push_back(store);
  }
  for (const auto& store : stores) {
    if (!store->auto_save_delay()) continue;
    if (auto saved = store->save_if_changed(); !saved) {
      logging::get(kStoreLogTarget)
          ->error("failed to save store {}: {}", logging::log_text(store->name()),
                  logging::log_text(saved.error()));
    }
  }
}

std::uint64_t StoreRegistry::saves_planned() const { return saver_->saves_planned(); }

}  // namespace vintrel_lib::shell::modules
