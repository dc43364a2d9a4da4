/*
 * Writes whole buffers to a descriptor and turns error numbers into text.
 */
#include "base/posix_io.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vintrel_lib {
inline namespace base {

std::string os_error_text(int error_number) {
  char buffer[256];
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

int write_all(int fd, const void* data, std::size_t size, std::size_t chunk,
              void (*after_chunk)()) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, std::min(size, chunk));
    if (written < 0) {
      // A signal arrived before any byte was taken, so the same range is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // Going on here could loop forever, since size would not shrink.
    if (written == 0) return kWroteNothing;
    next += written;
    size -= static_cast<std::size_t>(written);
    if (after_chunk) after_chunk();
  }
  return 0;
}

}  // namespace base
}  // namespace vintrel_lib
