#pragma once

#include <string_view>

namespace vintrel_lib::shell::permissions {

// Window and webview labels, and remote page addresses: the shell's wildcard syntax ("*", "?",
// character classes), matched over the whole text. A pattern without wildcards matches only
// itself.
bool label_matches(std::string_view pattern, std::string_view label);

// File-system paths: "*" and "?" stay within one folder name, "**" spans any number of folders,
// "[...]" is a character class ("!" or "^" negates) and "\" quotes the next character. Names that
// begin with a dot are matched like any other.
bool path_matches(std::string_view pattern, std::string_view path);

}  // namespace vintrel_lib::shell::permissions
