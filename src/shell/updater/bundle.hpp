#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "shell/result.hpp"

namespace vintrel_lib::shell::updater {

// The executable inside an installation folder, as `cmake --install` lays it out.
inline constexpr std::string_view kExecutableInInstallation = "bin/vintrel";

struct BundleLimits {
  std::uint64_t max_unpacked_bytes = 1ull << 30;
  std::uint64_t max_entries = 20000;
};

// Unpacks a gzip-compressed tar held in memory into `folder`, an existing, empty folder. Entry
// paths are taken relative to the folder ("./" in front is allowed). Only regular files, folders
// and relative symbolic links that stay inside are accepted; an absolute path, "..", a link out,
// a hard link or a special file fails the whole unpacking. Modes are masked to 0755.
Result<void> unpack_bundle(std::string_view archive, const std::filesystem::path& folder,
                           const BundleLimits& limits);

// Replaces the installation folder (the prefix holding bin/vintrel) by the bundle's tree: the
// bundle is unpacked into a staging folder beside it, checked, and the two are exchanged in one
// step, so the installation is either the old tree or the new one. The old tree is removed after.
// The replacement is refused when the installation holds anything that the bundle does not bring
// back, so that a shared prefix such as /usr/local is never swapped away.
Result<void> install_bundle(std::string_view archive, const std::filesystem::path& installation,
                            const BundleLimits& limits);

// The installation folder of the running program: the folder above bin/ of its executable, read
// once per process, before an update can replace the executable.
Result<std::filesystem::path> running_installation();

}  // namespace vintrel_lib::shell::updater
