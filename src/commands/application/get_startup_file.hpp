#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "types/app_state.hpp"

namespace vintrel_lib::commands::application {

// Takes the document handed over at launch, leaving the slot empty; nothing when none is pending.
std::optional<std::string> get_startup_file(types::AppState& state);

// A text in debug notation: in double quotes, with quotes, backslashes and control characters
// escaped.
std::string debug_text(std::string_view text);

// An optional text in debug notation: Some("...") or None.
std::string debug_optional_text(const std::optional<std::string>& text);

}  // namespace vintrel_lib::commands::application
