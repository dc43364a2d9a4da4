/*
 * Replaces a file in two steps: fill and sync a temporary one, then rename it over the target. The
 * second step may follow only when the first returned 0, or a partial file would take the target's
 * place.
 */
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/posix_io.hpp"

namespace vintrel_lib {
inline namespace base {
namespace {

// After the bytes are in: a write by anyone but root clears setuid and setgid.
void keep_mode(int fd, const std::string& target) {
  struct stat existing {};
  // A target that is absent or not a regular file leaves the new file's mode alone.
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(fd, existing.st_mode & 07777);
  }
}

}  // namespace

int fill_replacement(int fd, const std::string& target, std::string_view bytes, std::size_t chunk,
                     void (*after_chunk)()) {
  int error = write_all(fd, bytes.data(), bytes.size(), chunk, after_chunk);
  if (error == 0) {
    keep_mode(fd, target);
    if (::fsync(fd) != 0) error = errno;
  }
  // The descriptor is closed on failure too, and the first error is the one reported.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

int put_in_place(const std::string& temp, const std::string& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
  auto folder_path = std::filesystem::path(target).parent_path();
  // A bare file name has an empty parent, which cannot be opened.
  if (folder_path.empty()) folder_path = ".";
  const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder makes the rename itself durable. A failure here is not reported, since the
  // target is already replaced.
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

}  // namespace base
}  // namespace vintrel_lib
