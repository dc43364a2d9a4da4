#include "shell/single_instance/single_instance_module.hpp"

#include <unistd.h>

#include <climits>

namespace vintrel_lib::shell::single_instance {
namespace {

std::string current_directory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

}  // namespace

SingleInstanceModule::SingleInstanceModule(std::vector<std::string> args,
                                           SecondInstanceCallback callback)
    : SingleInstanceModule(std::move(args), std::move(callback), Options{}) {}

SingleInstanceModule::SingleInstanceModule(std::vector<std::string> args,
                                           SecondInstanceCallback callback, Options options)
    : args_(std::move(args)),
      callback_(std::move(callback)),
      options_(std::move(options)),
      guard_(std::make_shared<SingleInstanceGuard>(options_.socket_path)) {}

const std::string& SingleInstanceModule::name() const {
  static const std::string kName = "single-instance";
  return kName;
}

Result<void> SingleInstanceModule::initialize(AppHandle& app) {
  switch (guard_->start(Handover{current_directory(), args_})) {
    case SingleInstanceGuard::Start::handed_over:
      options_.exit_process(0);
      return fail("handed over to the running instance");
    case SingleInstanceGuard::Start::listening:
      app.spawn([guard = guard_, callback = callback_, &app] {
        guard->serve([&](Handover handover) { callback(app, handover.args, handover.cwd); });
      });
      return {};
    case SingleInstanceGuard::Start::unguarded:
      break;
  }
  return {};
}

void SingleInstanceModule::on_exit(AppHandle&) { release(); }

void SingleInstanceModule::release() { guard_->release(); }

}  // namespace vintrel_lib::shell::single_instance
