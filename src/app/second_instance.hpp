#pragma once

#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace vintrel_lib::app {

// The running instance's answer to a second launch: announces each ".vrl" argument to the page
// as a "file-opened" event, in order (the last one is kept for a page that does not listen yet),
// then asks for the focus of the window "main". Runs on a worker thread; the focus request is
// carried out on the main thread.
void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace vintrel_lib::app
