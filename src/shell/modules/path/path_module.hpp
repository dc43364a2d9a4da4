#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/module.hpp"

// The path module, "plugin:path|COMMAND": text operations on paths, plus the user's folders.
// Arguments (JSON object members) and answers, all strings unless said otherwise:
//   basename           path, ext?                   -> last name, without `ext` when it ends so
//   dirname            path                         -> the folder part ("." when none)
//   extname            path                         -> the extension without its dot ("" if none)
//   is_absolute        path                         -> bool
//   join               paths: [string]              -> joined and normalized; an absolute part
//                                                      starts over
//   normalize          path                         -> without ".", "..", repeated "/"
//   resolve            paths: [string]              -> joined against the working directory
//   resolve_directory  directory, path?             -> the folder (joined with `path`), see
//                                                      directory_path for the ids
namespace vintrel_lib::shell::modules {

std::string path_basename(const std::string& path, const std::string& ext = "");
std::string path_dirname(const std::string& path);
std::string path_extname(const std::string& path);
std::string path_normalize(const std::string& path);
std::string path_join(const std::vector<std::string>& parts);
std::string path_resolve(const std::vector<std::string>& parts, const std::string& cwd);

// The folder of a directory id: "home", "config", "data", "cache", "state", "runtime", "temp",
// "desktop", "document", "download", "music", "picture", "public", "template", "video", and the
// application's own "app_config", "app_data", "app_cache", "app_log" (its folders named
// "com.vintrel"). Nothing for an unknown id or a folder the user has not got.
std::optional<std::string> directory_path(const std::string& id);

class PathModule : public Module {
 public:
  const std::string& name() const override;
  bool handle(AppHandle& app, const std::string& command, Invocation& call) override;
};

}  // namespace vintrel_lib::shell::modules
