#pragma once

#include <memory>

#include "shell/module.hpp"

namespace vintrel_lib::shell::gtk {

// "plugin:clipboard-manager|..." on the CLIPBOARD selection: read_text {} → the text,
// write_text {text} → null. The text stays available to other programs after we exit.
std::unique_ptr<Module> make_clipboard_module();

}  // namespace vintrel_lib::shell::gtk
