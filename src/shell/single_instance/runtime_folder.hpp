#pragma once

#include <string>

namespace vintrel_lib::shell::single_instance {

// A folder that only its user can write in, for a socket no other user can replace.
struct RuntimeFolder {
  std::string path;             // empty when no such folder is usable
  std::string fallback_reason;  // why $XDG_RUNTIME_DIR is not the one; empty when it is
};

// The first folder private to the user of: `xdg_runtime_dir` (the variable's value, null when it
// is unset), /run/user/<uid>, and the user's cache folder (where GLib puts the runtime folder when
// the variable is unset), which is made when it is missing. Private: a folder, not a link, owned
// by the user and writable by nobody else.
RuntimeFolder private_runtime_folder(const char* xdg_runtime_dir);

// The same for the process's own $XDG_RUNTIME_DIR.
RuntimeFolder private_runtime_folder();

}  // namespace vintrel_lib::shell::single_instance
