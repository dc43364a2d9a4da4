#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/module.hpp"

namespace vintrel_lib::shell::gtk {

// "plugin:dialog|..." on the desktop's own dialogs, never blocking the main loop.
//   open {options: {title?, defaultPath?, multiple?, directory?, filters?: [{name, extensions}]}}
//     → the picked path, a list of paths when `multiple`, or null when cancelled;
//   save {options: {title?, defaultPath?, filters?}} → the path or null; a name without an
//     extension gets the first extension of the first filter;
//   ask / confirm {message, title?, kind?, okLabel?, cancelLabel?} → true or false;
//   message {message, title?, kind?, okLabel?} → null.
// Every picked path is handed to `record_picked` (the file-system scope admits it from then on).
std::unique_ptr<Module> make_dialog_module(std::function<void(const std::string&)> record_picked);

// The name the save dialog returns: the extension is appended when the chosen name has none.
std::string with_default_extension(const std::string& path, const std::string& extension);

}  // namespace vintrel_lib::shell::gtk
