#pragma once

#include "base/result.hpp"
#include "shell/window.hpp"

namespace vintrel_lib::commands::application {

// Makes the calling window visible, then gives it the focus; the window stays visible when only
// the focus fails.
base::Result<void> show_window(shell::Window* window);

}  // namespace vintrel_lib::commands::application
