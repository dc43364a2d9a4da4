/*
 * Hands the pending startup file to the caller and logs whether there was one.
 */
#include "commands/application/get_startup_file.hpp"

#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::commands::application {

std::optional<std::string> get_startup_file(types::AppState& state) {
  const auto log = shell::logging::get(shell::logging::kApplication);
  log->debug("🔍 APPLICATION - Retrieving startup file");
  // Taking the value also empties the slot, so a second call finds nothing unless a new file has
  // been stored; the caller then holds the path.
  std::optional<std::string> pending = state.take_startup_file();
  log->debug("📄 APPLICATION - File found: {}", shell::logging::debug_optional(pending));
  if (pending) {
    log->debug("🗑️ APPLICATION - File removed from state after retrieval");
    log->info("✅ APPLICATION - Startup file processed successfully");
  } else {
    log->debug("ℹ️ APPLICATION - No startup file pending");
  }
  return pending;
}

}  // namespace vintrel_lib::commands::application
