#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/module.hpp"

namespace vintrel_lib::shell {

// The `log` module: opens the log outputs when it initialises (standard output, the two log
// files, the window's "log://log" event {message, level}) and takes the page's own lines:
// "plugin:log|log" {level: 1 trace … 5 error, message}.
// `window_listens` tells whether any page listens to "log://log"; when none does, lines are not
// sent to the window at all.
std::unique_ptr<Module> make_log_module(std::filesystem::path folder, std::string product_name,
                                        std::function<bool()> window_listens);

}  // namespace vintrel_lib::shell
