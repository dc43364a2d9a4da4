/*
 * Splits calls by prefix: "plugin:" names pass the access check and go to a registered module,
 * others go straight to the dispatcher. Refused or unclaimed calls are answered here with a
 * failure.
 */
#include "shell/bridge_router.hpp"

#include <string_view>

namespace vintrel_lib::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

BridgeRouter::BridgeRouter(AppHandle& app, AccessCheck check, Dispatcher dispatcher)
    : app_(app), check_(std::move(check)), dispatcher_(std::move(dispatcher)) {}

void BridgeRouter::add_module(Module& module) { modules_[module.name()] = &module; }

void BridgeRouter::route(Invocation call, const CallOrigin& origin) {
  if (!call.name.starts_with(kPluginPrefix)) {
    // Copied first: the call is moved into the dispatcher, and a false return still needs both.
    const std::string name = call.name;
    auto resolve = call.resolve;
    if (!dispatcher_(app_, std::move(call))) resolve(fail(command_not_found(name)));
    return;
  }

  if (auto allowed = check_(call.name, origin); !allowed) {
    call.resolve(fail(allowed.error()));
    return;
  }

  const std::string_view rest = std::string_view(call.name).substr(kPluginPrefix.size());
  // "plugin:event|listen" gives "event" and "listen"; without a bar the whole rest is the module
  // and the command is empty.
  const auto bar = rest.find('|');
  const std::string module_name(rest.substr(0, bar));
  const std::string command(bar == std::string_view::npos ? "" : rest.substr(bar + 1));
  auto it = modules_.find(module_name);
  if (it == modules_.end() || !it->second->handle(app_, command, call)) {
    call.resolve(fail(not_supported(call.name)));
  }
}

}  // namespace vintrel_lib::shell
