/*
 * Filters a launch's arguments by shape, resolves each match against the working directory and
 * then checks its encoding. The one-argument form looks up the process's directory and hands over
 * to the other. Duplicates are kept, and the result may be empty.
 */
#include "app/cli.hpp"

#include <system_error>

#include "base/utf8.hpp"
#include "file_handler/file_handler.hpp"

namespace vintrel_lib::app {

bool is_document_argument(std::string_view argument) {
  return !argument.starts_with('-') && argument.ends_with(".vrl");
}

std::vector<std::string> command_line_documents(const std::vector<std::string>& args,
                                                const std::filesystem::path& working_directory) {
  std::vector<std::string> documents;
  // Index 0 is the program itself, so an empty or one-element list gives no documents.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const auto& argument = args[i];
    if (!is_document_argument(argument)) continue;
    std::string text =
        file_handler::document_path_from_argument(argument, working_directory.string());
    // Checked after resolving, so bytes that come from the working directory count as well.
    if (!base::is_utf8(text)) continue;
    documents.push_back(std::move(text));
  }
  return documents;
}

std::vector<std::string> command_line_documents(const std::vector<std::string>& args) {
  std::error_code error;
  auto working_directory = std::filesystem::current_path(error);
  // Without a working directory a relative path cannot be resolved and is handed on as written.
  if (error) working_directory.clear();
  return command_line_documents(args, working_directory);
}

}  // namespace vintrel_lib::app
