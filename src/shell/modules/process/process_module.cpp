/*
 * Restarts the program in place or ends it with a code. The constructor notes the executable's
 * path and fills in missing exec and exit hooks, so handle can call those two untested. A restart
 * runs the preparation hook first and then the exec hook; as that one returns only on failure,
 * what follows it is the failure answer.
 */
#include "shell/modules/process/process_module.hpp"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "shell/modules/wire_args.hpp"

namespace vintrel_lib::shell::modules {
namespace {

std::string installed_executable() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // the link itself serves as the path.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return "/proc/self/exe";
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void exec_program(const std::string& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers refer to the strings in `args`, which must stay alive and unchanged until execv;
  // the cast only meets its signature.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Descriptors opened without O_CLOEXEC by libraries must not leak into the new image.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(executable.c_str(), argv.data());
}

ProcessModule::ProcessModule(std::vector<std::string> args, Hooks hooks)
    : args_(std::move(args)), hooks_(std::move(hooks)), executable_(installed_executable()) {
  if (!hooks_.exec) hooks_.exec = exec_program;
  if (!hooks_.exit_application) hooks_.exit_application = [](int code) { std::exit(code); };
}

const std::string& ProcessModule::name() const {
  static const std::string kName = "process";
  return kName;
}

bool ProcessModule::handle(AppHandle&, const std::string& command, Invocation& call) {
  if (command == "restart") {
    if (hooks_.before_restart) hooks_.before_restart();
    hooks_.exec(executable_, args_);
    // errno still holds the cause from the exec hook, so no other call may come between.
    call.resolve(fail("failed to restart: " + std::string(std::strerror(errno))));
    return true;
  }
  if (command == "exit") {
    int code = 0;
    if (const Json* value = find_arg(call, "code"); value != nullptr && !value->is_null()) {
      // A code of the wrong type, such as "1" or 1.5, is answered with an error and the
      // application keeps running.
      if (!value->is_number_integer()) {
        call.resolve(wrong_type("code", command, *value, "an integer"));
        return true;
      }
      code = value->get<int>();
    }
    hooks_.exit_application(code);
    return true;
  }
  return false;
}

}  // namespace vintrel_lib::shell::modules
