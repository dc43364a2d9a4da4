#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/app_handle.hpp"

namespace vintrel_lib::commands::updater {

// The manifest file names on the release host, one per channel.
std::string stable_manifest_name();  // "linux-x86_64.json"
std::string beta_manifest_name();    // "beta.linux-x86_64.json"

// The manifest address of the channel stored under `updateChannel` in "configuration.json";
// anything unusable gives the stable channel. Fails only when the store cannot be opened.
base::Result<std::string> get_update_endpoint(shell::AppHandle& app);

// The same on another release host ("https://host[:port]"); tests use their own.
base::Result<std::string> get_update_endpoint(shell::AppHandle& app, std::string_view release_host);

}  // namespace vintrel_lib::commands::updater
