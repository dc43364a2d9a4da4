#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/modules/store/store.hpp"

namespace vintrel_lib::shell::modules {

// The stores of one data folder, one per file name. Automatic saving runs on a thread of its
// own: a store is written once its delay has passed after the first change not yet saved.
class StoreRegistry {
 public:
  static constexpr std::chrono::milliseconds kDefaultAutoSave{100};

  explicit StoreRegistry(std::filesystem::path folder);
  // Saves what is still waiting for automatic saving.
  ~StoreRegistry();
  StoreRegistry(const StoreRegistry&) = delete;
  StoreRegistry& operator=(const StoreRegistry&) = delete;

  // g_get_user_data_dir() + "/com.vintrel"
  static std::filesystem::path default_folder();

  // A store name must be a plain file name: not empty, not "." or "..", no "/" and no zero byte.
  static Result<void> validate_name(const std::string& name);

  // The store already open under this name, or the one loaded from its file now. Automatic
  // saving, once on, stays on: a later open without it keeps it, one with it turns it on.
  Result<std::shared_ptr<Store>> open(const std::string& name,
                                      std::optional<std::chrono::milliseconds> auto_save = {});
  // The store open under this name, or null.
  std::shared_ptr<Store> find(const std::string& name) const;

  // Saves now every store with automatic saving that has unsaved changes.
  void flush();

  // How many automatic saves have been planned since the registry was made.
  std::uint64_t saves_planned() const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  const std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Store>> stores_;
  std::shared_ptr<StoreSaver> saver_;
};

}  // namespace vintrel_lib::shell::modules
