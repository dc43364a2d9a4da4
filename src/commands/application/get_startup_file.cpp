#include "commands/application/get_startup_file.hpp"

#include <cstdint>
#include <cstdio>

#include "shell/logging.hpp"

namespace vintrel_lib::commands::application {
namespace {

struct DecodedChar {
  char32_t code;
  std::size_t length;
};

// One UTF-8 sequence; an invalid byte decodes as U+FFFD of length one.
DecodedChar decode_utf8(std::string_view text, std::size_t at) {
  constexpr DecodedChar kInvalid{0xFFFD, 1};
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return kInvalid;
  }
  if (at + length > text.size()) return kInvalid;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kInvalid;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kInvalid;
  return {code, length};
}

// Characters that would hide or reorder text in a log line.
bool shown_escaped(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

}  // namespace

std::string debug_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar decoded = decode_utf8(text, at);
    switch (decoded.code) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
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
      default:
        if (shown_escaped(decoded.code)) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(decoded.code));
          out += escaped;
        } else if (decoded.code == 0xFFFD && decoded.length == 1) {
          out += "\xEF\xBF\xBD";
        } else {
          out.append(text.substr(at, decoded.length));
        }
    }
    at += decoded.length;
  }
  out += '"';
  return out;
}

std::string debug_optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_text(*text) + ")" : "None";
}

std::optional<std::string> get_startup_file(types::AppState& state) {
  const auto log = shell::logging::get(shell::logging::kApplication);
  log->debug("🔍 APPLICATION - Retrieving startup file");
  std::optional<std::string> pending = state.take_startup_file();
  log->debug("📄 APPLICATION - File found: {}", debug_optional_text(pending));
  if (pending) {
    log->debug("🗑️ APPLICATION - File removed from state after retrieval");
    log->info("✅ APPLICATION - Startup file processed successfully");
  } else {
    log->debug("ℹ️ APPLICATION - No startup file pending");
  }
  return pending;
}

}  // namespace vintrel_lib::commands::application
