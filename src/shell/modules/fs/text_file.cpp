#include "shell/modules/fs/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/large_text.hpp"

namespace vintrel_lib::shell::modules {
namespace {

std::string failure(const std::string& path, int cause) {
  return "failed to read " + path + ": " + std::strerror(cause);
}

std::string not_regular(const std::string& path) { return path + " is not a regular file"; }

// "1 GiB", "64 KiB", "100 bytes": the limit as a person reads it.
std::string size_text(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && bytes % 1024 == 0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

std::string too_large(const std::string& path, std::uint64_t limit) {
  return path + " is larger than " + size_text(limit) + ", the most a text file may hold";
}

// Closes the descriptor on every way out.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::string> read_text_file(const std::string& path, std::uint64_t limit) {
  // Non-blocking, so that a pipe with no writer opens at once and is then refused as what it is.
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd() < 0) {
    // A socket, or a device with nothing behind it: neither is a file to read.
    if (errno == ENXIO) return fail(not_regular(path));
    return fail(failure(path, errno));
  }
  // The opened file's own facts, not the path's: the path may name something else by now.
  struct stat facts {};
  if (::fstat(file.fd(), &facts) != 0) return fail(failure(path, errno));
  if (S_ISDIR(facts.st_mode)) return fail(failure(path, EISDIR));
  if (!S_ISREG(facts.st_mode)) return fail(not_regular(path));
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  if (size > limit) return fail(too_large(path, limit));

  // Sized once from the file, so that a document is read without growing its text step by step;
  // whatever the file holds beyond that size is read too, up to the limit.
  std::string text;
  if (size > 0) {
    reserve_large_text(text, static_cast<std::size_t>(size));
    text.resize(static_cast<std::size_t>(size));
  }
  std::size_t filled = 0;
  for (;;) {
    char more[4096];
    const bool full = filled == text.size();
    const ssize_t n = full ? ::read(file.fd(), more, sizeof more)
                           : ::read(file.fd(), text.data() + filled, text.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(failure(path, errno));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (filled > limit) return fail(too_large(path, limit));
    if (full) text.append(more, static_cast<std::size_t>(n));
  }
  text.resize(filled);
  return text;
}

}  // namespace vintrel_lib::shell::modules
