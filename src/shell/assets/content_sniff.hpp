#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vintrel_lib::shell {

// The media type that a file's first bytes announce: "application/font-woff" (WOFF and WOFF2),
// "application/font-sfnt" (TrueType and OpenType), "text/html", or "" when the bytes announce
// none of them. The asset generator runs it at build time; nothing else links the generator to
// the program, so this file depends on the standard library only.
std::string_view sniff_content_type(std::span<const std::uint8_t> content);

}  // namespace vintrel_lib::shell
