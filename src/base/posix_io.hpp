#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writing through POSIX descriptors, and the system's words for what went wrong.
namespace vintrel_lib {
inline namespace base {

// "<the system's description> (os error N)".
std::string os_error_text(int error_number);

// What write_all gives when a write took no byte at all.
inline constexpr int kWroteNothing = -1;

// Writes every byte, retrying after a signal; at most `chunk` bytes a call, each call followed by
// `after_chunk` when given, so a slow disk or pipe shows every chunk it takes. Gives 0, the error
// number of the write that failed, or kWroteNothing. Safe in a signal handler.
int write_all(int fd, const void* data, std::size_t size, std::size_t chunk = SIZE_MAX,
              void (*after_chunk)() = nullptr);

}  // namespace base
}  // namespace vintrel_lib
