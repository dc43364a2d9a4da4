#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vintrel_lib::commands::updater {

// Outside text in a log line: control characters are escaped so that it cannot begin a line of
// its own; everything else stays as it is.
inline std::string log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vintrel_lib::commands::updater
