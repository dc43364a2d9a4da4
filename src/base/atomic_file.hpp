#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Replacing a file whole: the new bytes go into a temporary file beside the target, which is
// flushed and renamed over it, so a reader sees the old file or the new one, never a part. Each
// step gives 0 or the error number it stopped at (kWroteNothing from base/posix_io.hpp when a
// write took no byte); the caller names the temporary file and words the failure.
namespace vintrel_lib {
inline namespace base {

// Writes the bytes into the open temporary file `fd` (at most `chunk` a call, `after_chunk`
// after each), gives it the mode bits of the regular file `target` where there is one, setuid,
// setgid and sticky included, flushes it and closes it. `fd` is closed whatever happens.
int fill_replacement(int fd, const std::string& target, std::string_view bytes,
                     std::size_t chunk = SIZE_MAX, void (*after_chunk)() = nullptr);

// Renames the temporary file over the target, then flushes their folder so that the rename
// outlives a crash. On failure the temporary file is left for the caller to remove.
int put_in_place(const std::string& temp, const std::string& target);

}  // namespace base
}  // namespace vintrel_lib
