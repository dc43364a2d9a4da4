/*
 * Answers commands on stores that the caller names by resource id. A load opens the store through
 * the registry and hands out the id; later commands send it back and handle turns it into the
 * store again. Commands on memory run at once through a table from command name to function, while
 * save and reload are spawned and answer when the file work ends. The registry is shared with the
 * application's managed state; the id maps belong to the module and are guarded by its mutex.
 */
#include "shell/modules/store/store_module.hpp"

#include <unordered_map>

#include "shell/modules/wire_args.hpp"

namespace vintrel_lib::shell::modules {
namespace {

// A success holding nullopt means "no automatic saving" and comes only from false; a failure means
// the argument had the wrong form. Callers have to test the outer result before they use the inner
// optional.
Result<std::optional<std::chrono::milliseconds>> auto_save_arg(const Invocation& call,
                                                               const std::string& command) {
  const Json* value = find_arg(call, "autoSave");
  if (value == nullptr || value->is_null()) return {StoreRegistry::kDefaultAutoSave};
  if (value->is_boolean()) {
    if (value->get<bool>()) return {StoreRegistry::kDefaultAutoSave};
    return {std::nullopt};
  }
  // 250 gives 250 ms and 0 gives a delay of zero, while -5, 2.5 and "100" fall through to the type
  // error.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return {std::chrono::milliseconds(value->get<std::int64_t>())};
  }
  return wrong_type("autoSave", command, *value, "a boolean or a number of milliseconds");
}

// The commands that act on an open store in memory.
using StoreAction = Result<Json> (*)(Store&, const Invocation&, const std::string& command);

// Runs fn only once "key" has been read as a string, so the actions built on it share one failure
// path and leave the store untouched when the key is bad.
template <class Fn>
Result<Json> with_key(const Invocation& call, const std::string& command, Fn fn) {
  auto key = string_arg(call, "key", command);
  if (!key) return fail(key.error());
  return fn(key.value());
}

const std::unordered_map<std::string, StoreAction>& store_actions() {
  static const std::unordered_map<std::string, StoreAction> actions = {
      {"get",
       [](Store& s, const Invocation& call, const std::string& command) {
         return with_key(call, command, [&](const std::string& key) -> Result<Json> {
           auto value = s.get(key);
           // The second element tells a stored null from an absent key: [null, true] against
           // [null, false].
           return Json::array({value ? *value : Json(nullptr), value.has_value()});
         });
       }},
      {"set",
       [](Store& s, const Invocation& call, const std::string& command) {
         return with_key(call, command, [&](const std::string& key) -> Result<Json> {
           // json_arg lets an explicit null through, so null can be stored; only leaving "value"
           // out fails.
           auto value = json_arg(call, "value", command);
           if (!value) return fail(value.error());
           s.set(key, std::move(value.value()));
           return Json(nullptr);
         });
       }},
      {"has",
       [](Store& s, const Invocation& call, const std::string& command) {
         return with_key(call, command,
                         [&](const std::string& key) -> Result<Json> { return Json(s.has(key)); });
       }},
      {"delete",
       [](Store& s, const Invocation& call, const std::string& command) {
         return with_key(call, command, [&](const std::string& key) -> Result<Json> {
           return Json(s.remove(key));
         });
       }},
      {"keys",
       [](Store& s, const Invocation&, const std::string&) -> Result<Json> {
         return Json(s.keys());
       }},
      {"values",
       [](Store& s, const Invocation&, const std::string&) -> Result<Json> {
         return Json(s.values());
       }},
      {"entries",
       [](Store& s, const Invocation&, const std::string&) -> Result<Json> {
         Json entries = Json::array();
         for (auto& [key, value] : s.entries()) entries.push_back(Json::array({key, value}));
         return entries;
       }},
      {"length",
       [](Store& s, const Invocation&, const std::string&) -> Result<Json> {
         return Json(s.length());
       }},
      {"clear",
       [](Store& s, const Invocation&, const std::string&) -> Result<Json> {
         s.clear();
         return Json(nullptr);
       }},
      {"reset",
       [](Store& s, const Invocation&, const std::string&) -> Result<Json> {
         s.reset();
         return Json(nullptr);
       }},
  };
  return actions;
}

}  // namespace

StoreModule::StoreModule()
    : StoreModule(std::make_shared<StoreRegistry>(StoreRegistry::default_folder())) {}

StoreModule::StoreModule(std::shared_ptr<StoreRegistry> registry)
    : registry_(std::move(registry)) {}

const std::string& StoreModule::name() const {
  static const std::string kName = "store";
  return kName;
}

Result<void> StoreModule::initialize(AppHandle& app) {
  app.state().manage(registry_);
  return {};
}

// The flush covers only stores with automatic saving on; unsaved changes in the others are not
// written here.
void StoreModule::on_exit(AppHandle&) { registry_->flush(); }

// emplace leaves an existing entry alone, so the id moves on only for a new name: loading
// "a.json", "b.json" and "a.json" again gives 1, 2 and 1. Both maps change under one lock, which
// keeps them in step, and by_rid_ shares ownership of the store.
std::uint64_t StoreModule::rid_of(const std::shared_ptr<Store>& store) {
  std::lock_guard lock(mutex_);
  auto [it, inserted] = rid_by_name_.emplace(store->name(), next_rid_);
  if (inserted) by_rid_.emplace(next_rid_++, store);
  return it->second;
}

Result<std::shared_ptr<Store>> StoreModule::store_of(const std::string& command,
                                                     const Invocation& call) {
  auto rid = unsigned_arg(call, "rid", command);
  if (!rid) return fail(rid.error());
  std::lock_guard lock(mutex_);
  auto it = by_rid_.find(rid.value());
  if (it == by_rid_.end()) return fail("no store with resource id " + std::to_string(rid.value()));
  // The caller gets its own shared pointer, so it goes on using the store after the lock is
  // released.
  return it->second;
}

Result<Json> StoreModule::load(const std::string& command, const Invocation& call) {
  auto path = string_arg(call, "path", command);
  if (!path) return fail(path.error());
  auto auto_save = auto_save_arg(call, command);
  if (!auto_save) return fail(auto_save.error());
  auto store = registry_->open(path.value(), auto_save.value());
  if (!store) return fail(store.error());
  return Json(rid_of(store.value()));
}

Result<Json> StoreModule::get_store(const std::string& command, const Invocation& call) {
  auto path = string_arg(call, "path", command);
  if (!path) return fail(path.error());
  // A malformed name is an error, not null. Null is for a well-formed name without an id, which
  // includes a store that native code opened through the registry but no load command has asked
  // for.
  if (auto valid = StoreRegistry::validate_name(path.value()); !valid) return fail(valid.error());
  std::lock_guard lock(mutex_);
  auto it = rid_by_name_.find(path.value());
  if (it == rid_by_name_.end()) return Json(nullptr);
  return Json(it->second);
}

// Returning false leaves the call unanswered because the command is not one of this module's. True
// means it was answered here or will be by the spawned task, errors included.
bool StoreModule::handle(AppHandle& app, const std::string& command, Invocation& call) {
  if (command == "load") {
    call.resolve(load(command, call));
    return true;
  }
  if (command == "get_store") {
    call.resolve(get_store(command, call));
    return true;
  }
  // These two are absent from the action table, so the test below must let them pass separately.
  bool disk = command == "save" || command == "reload";
  auto action = store_actions().find(command);
  if (!disk && action == store_actions().end()) return false;

  auto store = store_of(command, call);
  if (!store) {
    call.resolve(fail(store.error()));
  } else if (disk) {
    // File work runs off the main thread; the answer comes once it is done.
    app.spawn([store = store.value(), save = command == "save", resolve = call.resolve] {
      // The task holds its own store pointer and its own copy of resolve, so it needs neither the
      // call nor the module when it runs.
      if (!save) {
        store->reload();
        resolve(Json(nullptr));
      } else if (auto saved = store->save(); saved) {
        resolve(Json(nullptr));
      } else {
        resolve(fail(saved.error()));
      }
    });
  } else {
    call.resolve(action->second(*store.value(), call, command));
  }
  return true;
}

}  // namespace vintrel_lib::shell::modules
