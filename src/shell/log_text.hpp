#pragma once

#include <optional>
#include <string>
#include <string_view>

// Values as log lines carry them.
namespace vintrel_lib::shell::logging {

// Outside text (a printer name, a path, a URL, a manifest's text) as a log line carries it:
// control characters are written as \xNN, so that the text can never end the line it is in and
// forge one of its own; everything else stays as it is.
std::string log_text(std::string_view text);

// Debug notation of a text or path: in double quotes with special characters escaped; bytes that
// are not UTF-8 are written as \xNN.
std::string debug_quoted(std::string_view bytes);

// Debug notation of an optional text: Some("...") or None.
std::string debug_optional(const std::optional<std::string>& value);

}  // namespace vintrel_lib::shell::logging
