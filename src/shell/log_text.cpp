/*
 * Turns outside text into forms that stay within one log line. One form copies bytes and escapes
 * only control bytes, without decoding; the other decodes UTF-8 step by step and picks an escape
 * per code point or, where decoding fails, per byte. The optional form wraps the quoted one, so a
 * missing value and a text reading None stay distinct.
 */
#include "shell/log_text.hpp"

#include <cstdio>

#include "base/utf8.hpp"

namespace vintrel_lib::shell::logging {
namespace {

// The characters that debug notation writes as \u{...}: controls and the common invisible ones.
bool is_unprintable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

}  // namespace

std::string log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass through, so UTF-8 sequences stay whole; as a signed char they would
    // compare below 0x20. A line feed becomes the four characters \x0a.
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

std::string debug_quoted(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    auto decoded = decode_utf8_at(bytes, at);
    if (!decoded.valid) {
      for (std::size_t i = 0; i < decoded.length; ++i) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X",
                      static_cast<unsigned char>(bytes[at + i]));
        out += escaped;
      }
    } else {
      switch (decoded.code_point) {
        case U'\0':
          out += "\\0";
          break;
        case U'\t':
          out += "\\t";
          break;
        case U'\r':
          out += "\\r";
          break;
        case U'\n':
          out += "\\n";
          break;
        // Escaping the backslash keeps a literal backslash before an n apart from a line feed.
        case U'\\':
          out += "\\\\";
          break;
        case U'"':
          out += "\\\"";
          break;
        default:
          if (is_unprintable(decoded.code_point)) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}",
                          static_cast<unsigned>(decoded.code_point));
            out += escaped;
          } else {
            out.append(bytes.substr(at, decoded.length));
          }
      }
    }
    // Needs a length of at least one for invalid input too; zero would loop forever.
    at += decoded.length;
  }
  out += '"';
  return out;
}

std::string debug_optional(const std::optional<std::string>& value) {
  return value ? "Some(" + debug_quoted(*value) + ")" : "None";
}

}  // namespace vintrel_lib::shell::logging
