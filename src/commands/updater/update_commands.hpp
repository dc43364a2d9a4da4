#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/app_handle.hpp"
#include "shell/updater/updater.hpp"

namespace vintrel_lib::commands::updater {

// Where a check looks and what its updater trusts.
struct CheckSettings {
  std::string release_host;  // "https://host[:port]"
  shell::updater::UpdaterConfig updater;
};

// This build's release host, public key and version.
CheckSettings configured_check();

// Asks the release channel for a newer version and keeps a found one pending. Answers an
// UpdateInfo as JSON.
base::Result<base::Json> check_for_update(shell::AppHandle& app,
                                          const std::optional<std::string>& target);

// The same against other settings; tests point it at their own host and certificate.
base::Result<base::Json> check_for_update(shell::AppHandle& app,
                                          const std::optional<std::string>& target,
                                          const CheckSettings& settings);

// Downloads, verifies and installs the pending update, emitting "update-download-event" as the
// download goes. Does not restart anything.
base::Result<void> download_and_install_update(shell::AppHandle& app);

}  // namespace vintrel_lib::commands::updater
