#pragma once

#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace vintrel_lib::app {

// An event of the run loop as the program sees it. On Linux the one that matters is a set of
// document URLs handed to the running application: files dropped onto the window.
struct RunEvent {
  enum class Kind { kOpened, kOther };
  Kind kind = Kind::kOther;
  std::vector<std::string> urls;
};

// Acts on the opened-documents event only; every other event is left to the shell.
void handle_run_event(shell::AppHandle& app, RunEvent event);

}  // namespace vintrel_lib::app
