/*
 * Walks the arguments of a second launch, sends those that end in ".vrl" to the page and finally
 * requests the focus. A failed announcement is logged and the loop goes on, so one failure does
 * not hold back the documents after it. The focus is requested even when no argument matched.
 */
#include "app/second_instance.hpp"

#include <cstdio>

#include "file_handler/file_handler.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::app {
namespace {

// The size is tested first because size() - 4 would wrap around for a shorter text. The name
// ".vrl" alone passes.
bool ends_with_vrl(const std::string& argument) {
  return argument.size() >= 4 && argument.compare(argument.size() - 4, 4, ".vrl") == 0;
}

}  // namespace

void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd) {
  auto log = shell::logging::get(shell::logging::kApp);
  log->debug("🔄 APP - Single-instance plugin activated");
  log->debug("📋 APP - Number of arguments: {}", args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    log->debug("📋 APP - Argument {}: {}", i, shell::logging::log_text(args[i]));
  }
  for (const std::string& argument : args) {
    log->debug("🔍 APP - Checking argument: {}", shell::logging::log_text(argument));
    if (!ends_with_vrl(argument)) {
      log->debug("❌ APP - Not a .vrl file: {}", shell::logging::log_text(argument));
      continue;
    }
    log->info("✅ APP - .vrl file detected: {}", shell::logging::log_text(argument));
    // Kept when the page does not listen yet, so a launch during start-up is not lost.
    auto emitted =
        app.emit_or_keep("file-opened", file_handler::document_path_from_argument(argument, cwd));
    if (emitted) {
      log->debug("📡 APP - file-opened event emitted successfully");
    } else {
      log->error("❌ APP - Error during emission: {}",
                 shell::logging::debug_quoted(emitted.error()));
    }
  }
  app.run_on_main([&app] {
    // Looked up on the main thread when the request runs, so a window that is gone by then gives
    // null and nothing happens.
    if (shell::Window* window = app.get_window("main")) {
      [[maybe_unused]] auto ignored = window->set_focus();
    }
  });
}

}  // namespace vintrel_lib::app
