/*
 * Clears staging folders left beside an installation and logs what was removed; the overload
 * without arguments finds the running installation and passes it to the other.
 */
#include "commands/updater/interrupted_updates.hpp"

#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "shell/updater/bundle.hpp"

namespace vintrel_lib::commands::updater {

void remove_interrupted_updates(const std::filesystem::path& installation) {
  for (const auto& folder : shell::updater::remove_interrupted_staging(installation)) {
    shell::logging::get(shell::logging::kUpdater)
        ->info("🧹 UPDATER - Removed the staging folder of an interrupted update: {}",
               shell::logging::log_text(folder.string()));
  }
}

void remove_interrupted_updates() {
  // A failed lookup ends the call quietly, without a log line or an error.
  if (auto installation = shell::updater::running_installation()) {
    remove_interrupted_updates(installation.value());
  }
}

}  // namespace vintrel_lib::commands::updater
