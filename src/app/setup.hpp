#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/app_handle.hpp"

namespace vintrel_lib::app {

// Runs once when the event loop is ready: starts error reporting and hands the documents of the
// command line over. `args` are the process arguments, the program first. Always succeeds.
base::Result<void> setup_application(shell::AppHandle& app, const std::vector<std::string>& args);

}  // namespace vintrel_lib::app
