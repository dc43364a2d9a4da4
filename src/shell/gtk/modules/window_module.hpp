#pragma once

#include <memory>

#include "shell/module.hpp"

namespace vintrel_lib::shell::gtk {

class Application;

// "plugin:window|..." for the questions GTK can answer about a window: set_focus and the
// read-only queries. Each takes {label}, the window's label (the calling window when absent).
// Monitor and cursor queries are not available.
std::unique_ptr<Module> make_window_module(Application& app);

}  // namespace vintrel_lib::shell::gtk
