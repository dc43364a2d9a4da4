#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vintrel_lib::shell::updater {

// An installation is a folder of the program's own, <prefix>/lib/vintrel as `cmake --install`
// lays it out, with <prefix>/bin/vintrel a link to its executable. The folder holds the marker
// file, which tells it from a folder that merely holds the executable, and an update replaces
// the folder whole.
inline constexpr std::string_view kExecutableInInstallation = "vintrel";
inline constexpr std::string_view kInstallationMarker = ".vintrel-installation";

struct BundleLimits {
  std::uint64_t max_unpacked_bytes = 1ull << 30;
  std::uint64_t max_entries = 20000;
};

// An update stages its tree in a folder beside the installation, named "." + the installation's
// name + ".update-" + six letters or digits. The marker file is written first and stays locked
// while an update uses the folder, and the folder is emptied with the marker last, so that a
// folder left by an update killed part-way is known as ours at any point; the tree itself is in
// the folder "tree".
inline constexpr std::string_view kStagingInfix = ".update-";
inline constexpr std::string_view kStagingMarker = ".vintrel-staging";
inline constexpr std::string_view kStagingMarkerText =
    "This folder stages a Vintrel update; it is removed when the update ends.\n";

class StagingFolder {
 public:
  // Made beside the installation, with the marker in it and locked.
  static Result<std::unique_ptr<StagingFolder>> create(const std::filesystem::path& installation);
  // Removes the folder, whatever it holds by then.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path tree() const { return path_ / "tree"; }

 private:
  StagingFolder(std::filesystem::path path, int marker_fd);
  std::filesystem::path path_;
  int marker_fd_;
};

// Removes the staging folders that updates ended part-way (killed, or cut off by a crash) left
// beside the installation: only a folder named as ours, owned by this user, holding our marker
// (a regular file of this user with our text) that no running update holds locked. A file, a
// link, a folder without the marker and the installation itself are left alone. Gives the
// folders removed.
std::vector<std::filesystem::path> remove_interrupted_staging(
    const std::filesystem::path& installation);

// Unpacks a gzip-compressed tar held in memory into `folder`, an existing, empty folder. Entry
// paths are taken relative to the folder ("./" in front is allowed). Only regular files, folders
// and relative symbolic links that stay inside are accepted; an absolute path, "..", a link out,
// a hard link or a special file fails the whole unpacking. Modes are masked to 0755.
Result<void> unpack_bundle(std::string_view archive, const std::filesystem::path& folder,
                           const BundleLimits& limits);

// Replaces the installation folder by the bundle's tree, an installation folder itself: the bundle
// is unpacked into a staging folder beside it, checked, and the two are exchanged in one step, so
// the installation is either the old tree or the new one. The old tree is removed after. A folder
// without the marker is not ours and is never replaced.
Result<void> install_bundle(std::string_view archive, const std::filesystem::path& installation,
                            const BundleLimits& limits);

// The installation folder of the running program: the folder of its executable when that holds
// the marker, read once per process, before an update can replace the executable.
Result<std::filesystem::path> running_installation();

}  // namespace vintrel_lib::shell::updater
