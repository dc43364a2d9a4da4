#pragma once

#include <optional>
#include <string>

#include "types/app_state.hpp"

namespace vintrel_lib::commands::application {

// Takes the document handed over at launch, leaving the slot empty; nothing when none is pending.
std::optional<std::string> get_startup_file(types::AppState& state);

}  // namespace vintrel_lib::commands::application
