/*
 * Unpacks an update archive held in memory and swaps the resulting tree for the installed one.
 * install_bundle drives this: it resolves the installation's path, stages beside it, unpacks and
 * checks the new tree there, then exchanges the two folders with one rename, so a failure before
 * that rename leaves the installation as it was. The staging folder object lives through the whole
 * run, and its destructor deletes whichever tree it holds by then. The lock on the staging marker
 * is the state shared between processes: remove_interrupted_staging deletes a folder only after
 * taking that lock itself.
 */
#include "shell/updater/bundle.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/posix_io.hpp"

namespace vintrel_lib::shell::updater {
namespace {

namespace fs = std::filesystem;

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Splits at each slash and keeps empty parts: "a//b" gives "a", "" and "b", and an empty path
// gives one empty part. Both callers rely on the empty parts to refuse doubled slashes.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  while (true) {
    const auto slash = path.find('/');
    parts.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

// The entry's path relative to the bundle's root, "" for the root itself.
Result<std::string> relative_entry_path(const char* raw) {
  if (raw == nullptr) return fail("an entry of the update bundle has no readable name");
  std::string_view path(raw);
  if (!path.empty() && path.front() == '/') {
    return fail("the update bundle holds an absolute path: " + std::string(raw));
  }
  while (path.substr(0, 2) == "./") path.remove_prefix(2);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // "." and "./" both end here as the root. unpack_bundle skips such an entry.
  if (path.empty() || path == ".") return std::string();
  for (const auto& part : components(path)) {
    if (part == "..") return fail("the update bundle holds a path with '..': " + std::string(raw));
    // Also catches what stripping leaves behind: ".//etc" passes the absolute path test, becomes
    // "/etc" once its "./" is gone, and is refused for its empty first part.
    if (part.empty() || part == ".") {
      return fail("the update bundle holds a malformed path: " + std::string(raw));
    }
  }
  return std::string(path);
}

// A link target stays inside when it is relative, climbs no higher than the bundle's root and
// climbs only at its start, so no link inside can be used to climb out through another.
bool link_stays_inside(const std::string& link_path, const char* target) {
  if (target == nullptr || target[0] == '\0' || target[0] == '/') return false;
  // The number of folders between the bundle's root and the link. For "a/b/link" it is 2, so
  // "../../x" counts down to 0 and passes, while "../../../x" reaches -1 and is refused. A link
  // directly in the root starts at 0 and may not climb at all.
  auto depth = static_cast<long>(components(link_path).size()) - 1;
  bool climbing = true;
  for (const auto& part : components(target)) {
    if (part == "..") {
      // A ".." after a name, as in "a/../b", is refused even when the count would allow it,
      // because "a" may itself be a link to somewhere else.
      if (!climbing || --depth < 0) return false;
    } else if (part.empty() || part == ".") {
      return false;
    } else {
      climbing = false;
    }
  }
  return true;
}

Result<void> check_entry(archive_entry* entry, const std::string& path) {
  // A hard link is known by its own field rather than by the file type, so it is asked for first;
  // the switch below could take it for a regular file.
  if (archive_entry_hardlink(entry) != nullptr) {
    return fail("the update bundle holds a hard link: " + path);
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return {};
    case AE_IFLNK:
      if (link_stays_inside(path, archive_entry_symlink(entry))) return {};
      return fail("the update bundle holds a link that leaves it: " + path);
    default:
      return fail("the update bundle holds a special file: " + path);
  }
}

std::string archive_failure(archive* a, const char* what) {
  // libarchive may have no text for the error, and building a std::string from a null pointer is
  // undefined.
  const char* text = archive_error_string(a);
  return std::string(what) + ": " + (text ? text : "unknown error");
}

// Copies one entry's data block by block. The count in unpacked belongs to the caller and runs on
// across entries, so the limit applies to the whole bundle and not to each file.
Result<void> copy_data(archive* in, archive* out, std::uint64_t& unpacked,
                       const BundleLimits& limits) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int status = archive_read_data_block(in, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) return fail(archive_failure(in, "the update bundle is damaged"));
    // Counted before the write, so the block that crosses the limit never reaches the disk.
    unpacked += size;
    if (unpacked > limits.max_unpacked_bytes) {
      return fail("the update bundle unpacks to more than " +
                  std::to_string(limits.max_unpacked_bytes) + " bytes");
    }
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
      return fail(archive_failure(out, "Unable to write the update"));
    }
  }
}

// The folder's content with the marker last, so that what is left of it is still known as ours.
void empty_and_remove(const fs::path& folder) {
  std::error_code ignored;
  // The paths are collected first because removing entries during the iteration would leave it
  // unspecified what the iterator still sees.
  std::vector<fs::path> content;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().filename() != kStagingMarker) content.push_back(entry.path());
  }
  // remove_all deletes a symbolic link itself and does not follow it, so nothing outside the
  // folder is touched.
  for (const auto& path : content) fs::remove_all(path, ignored);
  fs::remove(folder / kStagingMarker, ignored);
  fs::remove(folder, ignored);
}

bool is_staging_name(const std::string& name, const std::string& prefix) {
  // The six extra characters are those mkdtemp fills in: for an installation named "vintrel",
  // ".vintrel.update-aB3x9Z" matches. The length test also keeps the iterator arithmetic below
  // within the name.
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Used both to create staging folders and to find abandoned ones; the two must agree, or leftovers
// would no longer be recognised.
std::string staging_prefix(const fs::path& installation) {
  return "." + installation.filename().string() + std::string(kStagingInfix);
}

// The marker of an abandoned staging folder, opened and locked; -1 when the folder is not one.
int lock_abandoned_marker(const fs::path& folder, const struct stat& installation) {
  struct stat info;
  // lstat does not follow links, so a link to a folder fails the folder test. Comparing device and
  // inode recognises the installation itself, even if its own name fits the staging pattern.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_dev == installation.st_dev && info.st_ino == installation.st_ino)) {
    return -1;
  }
  const fs::path marker = folder / kStagingMarker;
  // O_NOFOLLOW refuses a link in the marker's place, and O_NONBLOCK keeps the open from hanging on
  // a FIFO, which the file type test then rejects.
  const int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // One byte longer than the expected text, so that a longer file yields a read count that does
  // not match.
  std::string text(kStagingMarkerText.size() + 1, '\0');
  // These tests use the open descriptor, not the path, so the file that is checked is the same one
  // that is then locked.
  const bool ours =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      ::read(fd, text.data(), text.size()) == static_cast<ssize_t>(kStagingMarkerText.size()) &&
      std::string_view(text).substr(0, kStagingMarkerText.size()) == kStagingMarkerText;
  // A running update holds its marker locked.
  if (!ours || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor now. The lock lasts until it is closed.
  return fd;
}

Result<void> check_executable(const fs::path& tree) {
  struct stat info;
  const fs::path executable = tree / kExecutableInInstallation;
  // A symbolic link does not count as the executable, even if its target could be run.
  if (::lstat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & S_IXUSR) == 0) {
    return fail("the update bundle has no executable " + std::string(kExecutableInInstallation));
  }
  return {};
}

bool holds_marker(const fs::path& folder) {
  struct stat info;
  const fs::path marker = folder / kInstallationMarker;
  // Only the marker's presence as a regular file counts; its content is not read.
  return ::lstat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder's parent resolved, so that no link above it can redirect the unpacking.
Result<fs::path> resolve_installation(const fs::path& given) {
  fs::path path = fs::absolute(given).lexically_normal();
  // A trailing slash leaves an empty last component: "/opt/x/" becomes "/opt/x" here.
  if (!path.has_filename()) path = path.parent_path();
  std::error_code error;
  fs::path parent = fs::canonical(path.parent_path(), error);
  if (error) {
    return fail("Unable to read the installation folder " + given.string() + ": " +
                error.message());
  }
  // The last component stays unresolved on purpose of the later lstat calls: if the installation
  // is itself a link, install_bundle sees a link and refuses it.
  return parent / path.filename();
}

}  // namespace

// Passes entries from the reader to the disk writer one at a time, so a fault found late leaves
// the earlier entries on disk. The caller has to discard the folder after a failure, as
// install_bundle does through its staging folder.
Result<void> unpack_bundle(std::string_view archive_bytes, const fs::path& folder,
                           const BundleLimits& limits) {
  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) return fail("out of memory");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Our own checks come first; libarchive's secure options stand behind them.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  // libarchive reads straight from this memory, so archive_bytes must stay valid until the reader
  // is done.
  if (archive_read_open_memory(in.get(), archive_bytes.data(), archive_bytes.size()) !=
      ARCHIVE_OK) {
    return fail(archive_failure(in.get(), "the update bundle is not a gzip tar archive"));
  }
  std::uint64_t entries = 0, unpacked = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      return fail(archive_failure(in.get(), entries == 0
                                                ? "the update bundle is not a gzip tar archive"
                                                : "the update bundle is damaged"));
    }
    // Each header counts, including one for the root that is skipped below. With a limit of 20000,
    // entry 20000 passes and entry 20001 fails.
    if (++entries > limits.max_entries) {
      return fail("the update bundle holds more than " + std::to_string(limits.max_entries) +
                  " entries");
    }
    auto path = relative_entry_path(archive_entry_pathname(entry));
    if (!path) return fail(path.error());
    if (path.value().empty()) continue;
    if (auto checked = check_entry(entry, path.value()); !checked) return checked;
    // Drops set-user-ID, set-group-ID and sticky bits and write access for group and others: 04777
    // becomes 0755, and 0666 becomes 0644.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    // From here on the entry names its place on disk. This must follow the checks, which work on
    // the path inside the bundle.
    archive_entry_copy_pathname(entry, (folder / path.value()).c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return fail(archive_failure(out.get(), "Unable to write the update"));
    }
    if (archive_entry_filetype(entry) == AE_IFREG) {
      if (auto copied = copy_data(in.get(), out.get(), unpacked, limits); !copied) return copied;
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return fail(archive_failure(out.get(), "Unable to write the update"));
    }
  }
  // libarchive puts off some work, such as setting folder times, until the close, so errors can
  // still appear here.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return fail(archive_failure(out.get(), "Unable to write the update"));
  }
  return {};
}

Result<void> install_bundle(std::string_view archive_bytes, const fs::path& given,
                            const BundleLimits& limits) {
  auto resolved = resolve_installation(given);
  if (!resolved) return fail(resolved.error());
  const fs::path& installation = resolved.value();
  struct stat info;
  if (::lstat(installation.c_str(), &info) != 0) {
    return fail("Unable to read the installation folder " + installation.string() + ": " +
                os_error_text(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return fail("the installation " + installation.string() + " is not a folder");
  }
  // Whatever else the folder holds is not ours to throw away.
  if (!holds_marker(installation)) {
    return fail(installation.string() + " is not a Vintrel installation folder (it has no " +
                std::string(kInstallationMarker) + "); it is left as it is");
  }
  // Staging in the same parent folder lets the final rename work, since a rename cannot cross file
  // systems. From here on each return runs the staging folder's clean-up.
  auto staging = StagingFolder::create(installation);
  if (!staging) return fail(staging.error());
  const fs::path staged = staging.value()->tree();
  // Closed to other users while it is being filled; the old installation's permissions are applied
  // just before the exchange.
  if (::mkdir(staged.c_str(), 0700) != 0) {
    return fail("Unable to prepare the update: " + os_error_text(errno));
  }
  if (auto unpacked = unpack_bundle(archive_bytes, staged, limits); !unpacked) return unpacked;
  if (auto checked = check_executable(staged); !checked) return checked;
  // Installed, a tree without the marker could never be updated again.
  if (!holds_marker(staged)) return fail("the update bundle is not a Vintrel installation folder");
  if (::chmod(staged.c_str(), info.st_mode & 0777) != 0) {
    return fail("Unable to prepare the update: " + os_error_text(errno));
  }
  // A plain rename cannot replace a folder that is not empty. The exchange needs both paths to
  // exist and leaves no moment at which the installation's path is missing.
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, installation.c_str(), RENAME_EXCHANGE) != 0) {
    return fail("Unable to replace " + installation.string() + ": " + os_error_text(errno));
  }
  // The staging path now holds the old tree, which the staging folder's end removes.
  return {};
}

Result<std::unique_ptr<StagingFolder>> StagingFolder::create(const fs::path& installation) {
  const fs::path parent = installation.parent_path();
  // mkdtemp overwrites the six X's in this string, so afterwards pattern holds the real path.
  std::string pattern = (parent / (staging_prefix(installation) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("Unable to create a staging folder in " + parent.string() + ": " +
                os_error_text(errno));
  }
  const fs::path marker = fs::path(pattern) / kStagingMarker;
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The lock is taken before the text is written, so a sweep that finds the complete text also
  // finds the lock held and leaves the folder alone.
  const bool marked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 &&
                      write_all(fd, kStagingMarkerText.data(), kStagingMarkerText.size()) == 0;
  if (!marked) {
    // Saved first, because the close and the removal below may change errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return fail("Unable to create a staging folder in " + parent.string() + ": " +
                os_error_text(error));
  }
  // The constructor is private, so std::make_unique could not call it. The object takes over the
  // descriptor and keeps it open, which keeps the lock.
  return std::unique_ptr<StagingFolder>(new StagingFolder(pattern, fd));
}

StagingFolder::StagingFolder(fs::path path, int marker_fd)
    : path_(std::move(path)), marker_fd_(marker_fd) {}

// The lock is held until the content is gone, so no sweep works on the folder at the same time.
// After a successful install that content is the old installation.
StagingFolder::~StagingFolder() {
  empty_and_remove(path_);
  ::close(marker_fd_);
}

// Failures are not reported: an unreadable installation gives an empty list, and a folder that
// cannot be claimed is passed over.
std::vector<fs::path> remove_interrupted_staging(const fs::path& given) {
  std::vector<fs::path> removed;
  auto resolved = resolve_installation(given);
  if (!resolved) return removed;
  const fs::path& installation = resolved.value();
  struct stat installed {};
  if (::lstat(installation.c_str(), &installed) != 0) return removed;
  const std::string prefix = staging_prefix(installation);
  std::error_code error;
  // Gathered before anything is deleted, since the deletions change the very folder being listed.
  std::vector<fs::path> candidates;
  for (const auto& entry : fs::directory_iterator(installation.parent_path(), error)) {
    if (is_staging_name(entry.path().filename().string(), prefix)) {
      candidates.push_back(entry.path());
    }
  }
  for (const auto& folder : candidates) {
    const int marker = lock_abandoned_marker(folder, installed);
    if (marker < 0) continue;
    // Held while the folder goes, so that another start's sweep leaves it to this one.
    empty_and_remove(folder);
    ::close(marker);
    // Removal ignores its errors, so the folder is looked up again and listed only if it is really
    // gone.
    if (!fs::exists(fs::symlink_status(folder, error))) removed.push_back(folder);
  }
  return removed;
}

Result<fs::path> running_installation() {
  // The first call fixes the path for the life of the process. After an exchange, /proc/self/exe
  // would follow the running file into the staging folder and, once that is deleted, carry a "
  // (deleted)" suffix. The marker below is still looked up on each call.
  static const std::optional<fs::path> executable = []() -> std::optional<fs::path> {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
  }();
  if (!executable) return fail("the running program's location is unknown");
  const fs::path folder = executable->parent_path();
  if (executable->filename() != kExecutableInInstallation || !holds_marker(folder)) {
    return fail("the running program " + executable->string() +
                " is not an installed copy (<prefix>/lib/vintrel/" +
                std::string(kExecutableInInstallation) + ")");
  }
  return folder;
}

}  // namespace vintrel_lib::shell::updater
