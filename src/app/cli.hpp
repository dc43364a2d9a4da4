#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel_lib::app {

// Whether a launch argument may name a document: it does not begin with "-" and ends with the
// bytes ".vrl" (an ending in capitals does not match).
bool is_document_argument(std::string_view argument);

// The document arguments of a launch: those after the program that pass is_document_argument, in
// order, each made absolute against the working directory so that saves land beside the file
// the user named. Arguments that are not UTF-8 text are skipped: the page could not name them.
std::vector<std::string> command_line_documents(const std::vector<std::string>& args,
                                                const std::filesystem::path& working_directory);

// The same against the process's working directory.
std::vector<std::string> command_line_documents(const std::vector<std::string>& args);

}  // namespace vintrel_lib::app
