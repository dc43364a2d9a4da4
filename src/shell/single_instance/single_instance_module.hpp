#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/module.hpp"
#include "shell/single_instance/guard.hpp"
#include "shell/single_instance/runtime_folder.hpp"

namespace vintrel_lib::shell::single_instance {

using SecondInstanceCallback =
    std::function<void(AppHandle&, const std::vector<std::string>& args, const std::string& cwd)>;

// The module registered first: a second launch hands over and ends here, the first one listens on
// the async runtime and passes each hand-over to the callback on a worker thread. It answers no
// command of the page.
class SingleInstanceModule : public Module {
 public:
  struct Options {
    std::string socket_path = socket_path_for("com.vintrel");
    // Ends a launch that handed over; it writes nothing, not even buffered output.
    std::function<void(int)> exit_process = [](int code) { ::_exit(code); };
    // Holds the user's own socket, of the same name, for when another user holds socket_path.
    std::function<RuntimeFolder()> runtime_folder = [] { return private_runtime_folder(); };
  };

  SingleInstanceModule(std::vector<std::string> args, SecondInstanceCallback callback);
  SingleInstanceModule(std::vector<std::string> args, SecondInstanceCallback callback,
                       Options options);

  const std::string& name() const override;
  Result<void> initialize(AppHandle& app) override;
  bool handle(AppHandle&, const std::string&, Invocation&) override { return false; }
  void on_exit(AppHandle&) override;

  // Gives the socket up so that a new process can take it (used before a restart).
  void release();

 private:
  void log_socket_choice(AppHandle& app, SingleInstanceGuard::Start started) const;

  std::vector<std::string> args_;
  SecondInstanceCallback callback_;
  Options options_;
  RuntimeFolder runtime_folder_;
  std::shared_ptr<SingleInstanceGuard> guard_;
};

}  // namespace vintrel_lib::shell::single_instance
