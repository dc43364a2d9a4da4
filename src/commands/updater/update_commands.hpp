#pragma once

#include <optional>
#include <string>

#include "shell/app_handle.hpp"
#include "shell/json.hpp"
#include "shell/result.hpp"

namespace vintrel_lib::commands::updater {

// Asks the release channel for a newer version and keeps a found one pending.
shell::Result<shell::Json> check_for_update(shell::AppHandle& app,
                                            const std::optional<std::string>& target);

// Downloads, verifies and installs the pending update.
shell::Result<void> download_and_install_update(shell::AppHandle& app);

}  // namespace vintrel_lib::commands::updater
