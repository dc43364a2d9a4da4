#include "commands/updater/update_commands.hpp"

namespace vintrel_lib::commands::updater {

shell::Result<shell::Json> check_for_update(shell::AppHandle&, const std::optional<std::string>&) {
  return shell::fail("check_for_update is not available yet");
}

shell::Result<void> download_and_install_update(shell::AppHandle&) {
  return shell::fail("download_and_install_update is not available yet");
}

}  // namespace vintrel_lib::commands::updater
