#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/module.hpp"
#include "shell/modules/store/store_registry.hpp"

// The key-value store module, "plugin:store|COMMAND". Arguments (JSON object members) and
// answers:
//   load       path: string, autoSave?: boolean | integer ms   -> rid: integer
//   get_store  path: string                                     -> rid: integer | null
//   get        rid, key: string                                 -> [value | null, exists: bool]
//   set        rid, key: string, value: any                     -> null
//   has        rid, key: string                                 -> bool
//   delete     rid, key: string                                 -> bool (whether it was there)
//   keys       rid                                              -> [string]
//   values     rid                                              -> [any]
//   entries    rid                                              -> [[string, any]]
//   length     rid                                              -> integer
//   clear      rid                                              -> null
//   reset      rid                                              -> null (same as clear)
//   save       rid                                              -> null, once written
//   reload     rid                                              -> null, once read
// rid: non-negative integer, the store's resource id; a store keeps one id for the whole run.
// autoSave missing or true asks for saving 100 ms after a change, an integer n >= 0 for saving
// n ms after it; false asks for none, which never turns off the automatic saving an earlier load
// of the same file asked for. A path is a plain file name in the data folder.
namespace vintrel_lib::shell::modules {

class StoreModule : public Module {
 public:
  // Stores in the application data folder.
  StoreModule();
  explicit StoreModule(std::shared_ptr<StoreRegistry> registry);

  const std::string& name() const override;
  // Registers the registry as managed state, so native code opens the same stores:
  // app.state().try_get<StoreRegistry>()->open("configuration.json").
  Result<void> initialize(AppHandle& app) override;
  bool handle(AppHandle& app, const std::string& command, Invocation& call) override;
  void on_exit(AppHandle& app) override;

  const std::shared_ptr<StoreRegistry>& registry() const { return registry_; }

 private:
  Result<Json> load(const std::string& command, const Invocation& call);
  Result<Json> get_store(const std::string& command, const Invocation& call);
  Result<std::shared_ptr<Store>> store_of(const std::string& command, const Invocation& call);
  std::uint64_t rid_of(const std::shared_ptr<Store>& store);

  std::shared_ptr<StoreRegistry> registry_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Store>> by_rid_;
  std::map<std::string, std::uint64_t> rid_by_name_;
  std::uint64_t next_rid_ = 1;
};

}  // namespace vintrel_lib::shell::modules
