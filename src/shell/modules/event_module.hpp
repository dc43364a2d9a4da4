#pragma once

#include <memory>

#include "shell/event_registry.hpp"
#include "shell/module.hpp"

namespace vintrel_lib::shell {

// "plugin:event|..." — the page's subscriptions to native events, and events the page emits.
// Arguments: listen {event, handler}, unlisten {event, eventId}, emit {event, payload},
// emit_to {target, event, payload}.
std::unique_ptr<Module> make_event_module(EventRegistry& registry);

}  // namespace vintrel_lib::shell
