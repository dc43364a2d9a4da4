/*
 * Picks a folder for the user's own socket by testing candidates in order and keeping the first
 * private one. The reason for passing over the environment variable is recorded before the others
 * are tried, so it is set even when none is usable.
 */
#include "shell/single_instance/runtime_folder.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vintrel_lib::shell::single_instance {
namespace {

// The mask 022 covers writing by group and others: modes 0700 and 0755 pass, 0775 does not.
bool is_private(const std::string& path) {
  struct stat info {};
  return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

}  // namespace

RuntimeFolder private_runtime_folder(const char* xdg_runtime_dir) {
  if (xdg_runtime_dir != nullptr && is_private(xdg_runtime_dir)) return {xdg_runtime_dir, {}};
  RuntimeFolder chosen;
  chosen.fallback_reason = xdg_runtime_dir == nullptr || *xdg_runtime_dir == '\0'
                               ? std::string("XDG_RUNTIME_DIR is not set")
                               : "XDG_RUNTIME_DIR (" + std::string(xdg_runtime_dir) +
                                     ") is not a folder private to this user";
  const std::string run_user = "/run/user/" + std::to_string(::geteuid());
  const std::string cache = g_get_user_cache_dir();
  if (is_private(run_user)) {
    chosen.path = run_user;
  } else if (g_mkdir_with_parents(cache.c_str(), 0700) == 0 && is_private(cache)) {
    chosen.path = cache;
  }
  return chosen;
}

RuntimeFolder private_runtime_folder() {
  return private_runtime_folder(std::getenv("XDG_RUNTIME_DIR"));
}

}  // namespace vintrel_lib::shell::single_instance
