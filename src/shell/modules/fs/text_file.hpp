#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace vintrel_lib::shell::modules {

// The largest text a file may hold to be read whole: far beyond any outline, well within memory.
inline constexpr std::uint64_t kTextFileLimit = std::uint64_t{1} << 30;

// Reads a regular file's bytes whole. Whatever is not one (a folder, a device, a pipe, a socket)
// is refused before anything is read, and so is a file larger than `limit`: a device that never
// ends or a pipe nobody writes to would otherwise hold the reader for good.
Result<std::string> read_text_file(const std::string& path, std::uint64_t limit = kTextFileLimit);

}  // namespace vintrel_lib::shell::modules
