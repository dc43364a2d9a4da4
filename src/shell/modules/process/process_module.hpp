#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/module.hpp"

// The process module, "plugin:process|COMMAND":
//   restart   no arguments   -> no answer when it works: the program starts anew in place
//   exit      code?: integer -> no answer: the application ends with the code (default 0)
// A failed restart rejects with "failed to restart: " + the cause.
namespace vintrel_lib::shell::modules {

class ProcessModule : public Module {
 public:
  struct Hooks {
    // Run before the program image is replaced: saves what waits to be saved and gives up the
    // single-instance socket, so that the new process becomes the one instance instead of
    // handing over to this one.
    std::function<void()> before_restart;
    // Ends the application with the code, running its exit work.
    std::function<void(int)> exit_application;
    // Replaces the program image; returns only on failure, with errno set.
    std::function<void(const std::string& executable, const std::vector<std::string>& args)> exec;
  };

  // `args` is the program's own argument list, program path first, saved at start.
  ProcessModule(std::vector<std::string> args, Hooks hooks);

  const std::string& name() const override;
  bool handle(AppHandle& app, const std::string& command, Invocation& call) override;

  // The executable as installed: read at start, so that a restart after an update runs the
  // file now at that path rather than the image this process was started from.
  const std::string& executable() const { return executable_; }

 private:
  std::vector<std::string> args_;
  Hooks hooks_;
  std::string executable_;
};

// execv with every descriptor above stderr closed in the new image.
void exec_program(const std::string& executable, const std::vector<std::string>& args);

}  // namespace vintrel_lib::shell::modules
