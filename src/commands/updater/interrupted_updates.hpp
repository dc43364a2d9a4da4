#pragma once

#include <filesystem>

namespace vintrel_lib::commands::updater {

// Removes the staging folders that updates ended part-way left beside the installation, and
// logs each one removed.
void remove_interrupted_updates(const std::filesystem::path& installation);

// The same beside the running program's installation; nothing when it runs from elsewhere.
void remove_interrupted_updates();

}  // namespace vintrel_lib::commands::updater
