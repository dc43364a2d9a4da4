#pragma once

#include <string>

#include "base/result.hpp"
#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"

namespace vintrel_lib::shell {

// A framework module: answers the bridge names "plugin:" + name() + "|" + command once the
// permission table has admitted the call. Modules initialise in registration order when the
// application is built; a failed initialisation makes the build fail with its message.
class Module {
 public:
  virtual ~Module() = default;

  virtual const std::string& name() const = 0;

  // Main thread, once, before the event loop starts.
  virtual Result<void> initialize(AppHandle&) { return {}; }

  // Main thread. Answers the call (now or later, through call.resolve) and returns true, or
  // returns false without answering when the module has no such command.
  virtual bool handle(AppHandle& app, const std::string& command, Invocation& call) = 0;

  // Main thread, once, when the application exits.
  virtual void on_exit(AppHandle&) {}
};

}  // namespace vintrel_lib::shell
