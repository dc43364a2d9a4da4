#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"

namespace vintrel_lib::file_handler {

// Hands the first document among the paths to the page: stores it as the startup file and
// announces it with "file-opened". Paths that are not documents are dropped.
void handle_file_associations(shell::AppHandle& app, std::vector<std::string> paths);

// The URLs of one open-documents request: each one that names a local file becomes a path, and
// the paths go to handle_file_associations.
void handle_opened_urls(shell::AppHandle& app, std::vector<std::string> urls);

// The local path a URL names: its host is absent or "localhost", its path is hierarchical and is
// percent-decoded segment by segment; query and fragment are not part of it. Nothing for any
// other URL, and for one whose path would hold a NUL byte or an encoded "/".
std::optional<std::string> url_to_path(std::string_view url);

// A document named among launch arguments, as the running instance must open it: a "file:" URL
// becomes the path it names, and a relative path is taken against the working directory of the
// launch (an empty one leaves it as written).
std::string document_path_from_argument(const std::string& argument, const std::string& cwd);

// The extension of the path's last component: the part after its last dot. Trailing separators
// are ignored; a name whose only dot is its first character (".vrl") has none.
std::optional<std::string> path_extension(std::string_view path);

// The document paths among the given ones, in order, as text (invalid UTF-8 replaced).
std::vector<std::string> keep_document_paths(const std::vector<std::string>& paths);

}  // namespace vintrel_lib::file_handler
