#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vintrel_lib::shell::modules {

class StoreSaver;

// The log target of the stores' failures.
inline constexpr const char* kStoreLogTarget = "vintrel_lib::shell::store";

// One key-value store file, held in memory and shared by everyone in the process who opens it.
// Every method may be called from any thread.
class Store : public std::enable_shared_from_this<Store> {
 public:
  Store(std::string name, std::filesystem::path file);

  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }

  // A copy of the value, or nothing for an absent key.
  std::optional<Json> get(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool has(const std::string& key) const;
  bool remove(const std::string& key);  // whether the key was there
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  std::size_t length() const;
  void clear();
  // Back to the defaults; a store has none, so it empties.
  void reset();

  // Writes the whole store to its file atomically. A file that was there but could not be read
  // as a store is first copied aside to the same name + ".bak".
  Result<void> save();
  // Saves only when something changed since the last load or save.
  Result<void> save_if_changed();
  // Replaces the contents with the file's, dropping changes not saved; a missing, unreadable or
  // malformed file gives an empty store.
  void reload();

  std::optional<std::chrono::milliseconds> auto_save_delay() const;

  // Called after every change of the contents, a reload included, on the thread that made it and
  // outside the store's lock, so it may read the store. The id removes it again.
  using Listener = std::function<void(const Store&)>;
  std::uint64_t add_listener(Listener listener);
  void remove_listener(std::uint64_t id);

 private:
  friend class StoreRegistry;
  void enable_auto_save(std::chrono::milliseconds delay, std::weak_ptr<StoreSaver> saver);
  void changed(std::unique_lock<std::mutex>& lock);
  void tell_listeners() const;

  const std::string name_;
  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  Json data_ = Json::object();
  std::uint64_t version_ = 0;
  std::uint64_t saved_version_ = 0;
  bool keep_aside_ = false;  // the file on disk is not a readable store
  std::optional<std::chrono::milliseconds> auto_save_;
  std::weak_ptr<StoreSaver> saver_;
  std::mutex save_mutex_;
  mutable std::mutex listeners_mutex_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_listener_ = 1;
};

}  // namespace vintrel_lib::shell::modules
