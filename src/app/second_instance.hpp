#pragma once

#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace vintrel_lib::app {

// The running instance's answer to a second launch: announces each ".vrl" argument to the page
// as a "file-opened" event, in order, then asks for the focus of the window "main". Runs on a
// worker thread; the focus request is carried out on the main thread.
void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

// A document path as the running instance must open it: a relative path is taken against the
// working directory of the launch that sent it.
std::string absolute_against(const std::string& path, const std::string& cwd);

// A text in debug notation: double-quoted, with quotes, backslashes and control characters
// escaped.
std::string debug_quoted(const std::string& text);

}  // namespace vintrel_lib::app
