/*
 * Ties the single-instance guard to the application's life. The constructor works out both socket
 * paths, initialize() starts the guard and either ends the process, serves later launches in a
 * spawned task or runs on unguarded, and exit releases the guard. The module and the serving task
 * share ownership of the guard. Messages about the chosen socket are prepared at start and logged
 * later on the main loop.
 */
#include "shell/single_instance/single_instance_module.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::shell::single_instance {
namespace {

// Empty when the directory cannot be read or its path does not fit; the hand-over is then sent
// without one.
std::string current_directory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

// Keeps the file name and changes the folder: "/tmp/a_si.sock" with "/run/user/1000" gives
// "/run/user/1000/a_si.sock". An empty result tells the guard that there is no second path.
std::string user_socket_path(const RuntimeFolder& folder, const std::string& socket_path) {
  if (folder.path.empty()) return {};
  return (std::filesystem::path(folder.path) / std::filesystem::path(socket_path).filename())
      .string();
}

bool held_by_another_user(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid();
}

}  // namespace

SingleInstanceModule::SingleInstanceModule(std::vector<std::string> args,
                                           SecondInstanceCallback callback)
    : SingleInstanceModule(std::move(args), std::move(callback), Options{}) {}

// Members are initialised in the order of their declaration, so options_ must be declared before
// runtime_folder_, and both before guard_, which reads them.
SingleInstanceModule::SingleInstanceModule(std::vector<std::string> args,
                                           SecondInstanceCallback callback, Options options)
    : args_(std::move(args)),
      callback_(std::move(callback)),
      options_(std::move(options)),
      runtime_folder_(options_.runtime_folder ? options_.runtime_folder() : RuntimeFolder{}),
      guard_(std::make_shared<SingleInstanceGuard>(
          options_.socket_path, user_socket_path(runtime_folder_, options_.socket_path))) {}

const std::string& SingleInstanceModule::name() const {
  static const std::string kName = "single-instance";
  return kName;
}

Result<void> SingleInstanceModule::initialize(AppHandle& app) {
  const auto started = guard_->start(Handover{current_directory(), args_});
  log_socket_choice(app, started);
  switch (started) {
    case SingleInstanceGuard::Start::handed_over:
      // Should exit_process return, the failure below still reports that this launch is not to go
      // on.
      options_.exit_process(0);
      return fail("handed over to the running instance");
    case SingleInstanceGuard::Start::listening:
      // serve() blocks until release(), so it gets a task of its own. The captured pointer keeps
      // the guard alive for that task, while app is held by reference and must outlive it.
      app.spawn([guard = guard_, callback = callback_, &app] {
        guard->serve([&](Handover handover) { callback(app, handover.args, handover.cwd); });
      });
      return {};
    // Running without the guard is not an error, so initialisation still succeeds.
    case SingleInstanceGuard::Start::unguarded:
      break;
  }
  return {};
}

// Logged from the loop, once the log module has its outputs; a launch that hands over logs nothing.
void SingleInstanceModule::log_socket_choice(AppHandle& app,
                                             SingleInstanceGuard::Start started) const {
  const std::string fixed = logging::log_text(options_.socket_path);
  if (started == SingleInstanceGuard::Start::listening && guard_->on_user_path()) {
    // The lambda owns copies of its texts and does not touch the module when it runs later.
    app.run_on_main([fixed, used = logging::log_text(guard_->socket_path()),
                     reason = logging::log_text(runtime_folder_.fallback_reason),
                     folder = logging::log_text(runtime_folder_.path)] {
      const auto log = logging::get(logging::kApp);
      log->info("🔒 APP - The single-instance socket {} belongs to another user; listening on {}",
                fixed, used);
      if (!reason.empty())
        log->warn("⚠️ APP - {}; the user's own socket is in {}", reason, folder);
    });
  } else if (started == SingleInstanceGuard::Start::unguarded && runtime_folder_.path.empty() &&
             held_by_another_user(options_.socket_path)) {
    // Only this cause of an unguarded start is logged here; an unusable file or a failed bind
    // passes without a message.
    app.run_on_main([fixed, reason = logging::log_text(runtime_folder_.fallback_reason)] {
      logging::get(logging::kApp)
          ->warn(
              "⚠️ APP - The single-instance socket {} belongs to another user and no folder "
              "private to this user is usable ({}); running without the guard",
              fixed, reason);
    });
  }
}

void SingleInstanceModule::on_exit(AppHandle&) { release(); }

// Waits for a callback in progress, and may come before on_exit() since a repeated release does
// nothing.
void SingleInstanceModule::release() { guard_->release(); }

}  // namespace vintrel_lib::shell::single_instance
