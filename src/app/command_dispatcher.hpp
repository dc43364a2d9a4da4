#pragma once

#include <string>

#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"

namespace vintrel_lib::app {

// Routes one call of the program's own commands. Returns false, without answering, for a name
// that is none of them (matched whole and with case); the bridge then rejects the call.
bool command_dispatcher(shell::AppHandle& app, shell::Invocation call);

}  // namespace vintrel_lib::app
