/*
 * Starts error reporting before the other steps, then passes on the documents of the command line
 * and queues the removal of what interrupted updates left. Setup returns without waiting for that
 * removal or learning its outcome.
 */
#include "app/setup.hpp"

#include "app/cli.hpp"
#include "commands/updater/interrupted_updates.hpp"
#include "file_handler/file_handler.hpp"
#include "sentry/sentry.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::app {

base::Result<void> setup_application(shell::AppHandle& app, const std::vector<std::string>& args) {
  auto log = shell::logging::get(shell::logging::kApp);
  log->info("Setup");
  sentry::init_sentry(app);
  log->info("🚀 APP - Application setup phase");
  log->info("🍎 APP - macOS configuration");

  auto documents = command_line_documents(args);
  if (!documents.empty()) {
    // The count is logged before the list is moved away; without documents the file handler is not
    // called.
    log->info("📂 APP - Processing {} file(s) from CLI on macOS", documents.size());
    file_handler::handle_file_associations(app, std::move(documents));
  }

  // Off the main thread: an interrupted update may have left a large tree behind.
  app.spawn([] { commands::updater::remove_interrupted_updates(); });

  log->info("🏁 APP - Setup completed successfully");
  return {};
}

}  // namespace vintrel_lib::app
