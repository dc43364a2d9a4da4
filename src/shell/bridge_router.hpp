#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"
#include "shell/module.hpp"

namespace vintrel_lib::shell {

// Where a call comes from, as the bridge saw it.
struct CallOrigin {
  std::string window_label;
  std::string webview_label;
  // The page is one of the application's own (our scheme and host).
  bool local = false;
};

// Sends each call of the page where it belongs: "plugin:MODULE|command" names through the
// permission check to their module, every other name to the program's command dispatcher.
class BridgeRouter {
 public:
  using Dispatcher = std::function<bool(AppHandle&, Invocation)>;
  using AccessCheck = std::function<Result<void>(const std::string& key, const CallOrigin&)>;

  BridgeRouter(AppHandle& app, AccessCheck check, Dispatcher dispatcher);

  // Modules are looked up by name(); they must outlive the router.
  void add_module(Module& module);

  // Main thread. Answers every call exactly once, now or later.
  void route(Invocation call, const CallOrigin& origin);

 private:
  AppHandle& app_;
  AccessCheck check_;
  Dispatcher dispatcher_;
  std::map<std::string, Module*, std::less<>> modules_;
};

inline std::string command_not_found(const std::string& name) {
  return "Command " + name + " not found";
}

// The answer of a granted framework command that has no counterpart on this platform.
inline std::string not_supported(std::string_view key) {
  return std::string(key) + " is not supported on this platform";
}

}  // namespace vintrel_lib::shell
