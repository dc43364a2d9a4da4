/*
 * Answers path questions by working on text with std::filesystem and GLib, without checking that a
 * path exists or following links. The free functions build on one another: joining and resolving
 * both end in path_normalize, and the extension is taken from the basename. handle builds a table
 * of closures for the call at hand, whose wrappers fetch and check arguments, then runs the one
 * the command names and resolves the call before it returns. Folder ids lead to GLib's user
 * directories or to the application's folders below them.
 */
#include "shell/modules/path/path_module.hpp"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "shell/modules/wire_args.hpp"

namespace vintrel_lib::shell::modules {
namespace {

namespace stdfs = std::filesystem;

// Stops at one character so that the root survives: "///" becomes "/" and "/a//" becomes "/a".
// Empty text stays empty.
std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string current_directory() {
  char buffer[PATH_MAX];
  // getcwd fails when the directory has been deleted or its path does not fit the buffer; the root
  // then stands in.
  return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string("/");
}

std::optional<std::string> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  // GLib returns null for a folder that is not set up, and a string must not be built from null.
  if (dir == nullptr) return std::nullopt;
  return std::string(dir);
}

std::string app_folder(const char* base) { return (stdfs::path(base) / "com.vintrel").string(); }

}  // namespace

// Trailing slashes go first, since filename() would find an empty name after them: "/a/b.txt/"
// with ext ".txt" becomes "/a/b.txt", then "b.txt", then "b".
std::string path_basename(const std::string& path, const std::string& ext) {
  std::string name = stdfs::path(trimmed(path)).filename().string();
  if (name == "/") return "";
  // The name must be longer than the ending, so ".txt" with ext ".txt" stays ".txt" instead of
  // becoming empty.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.resize(name.size() - ext.size());
  }
  return name;
}

// Cuts at the last slash and trims again, so doubled slashes leave no trace: "/a//b/" is trimmed
// to "/a//b", cut to "/a/" and trimmed to "/a". A bare "b" gives ".", while "/b" and "/" give "/".
std::string path_dirname(const std::string& path) {
  std::string text = trimmed(path);
  auto slash = text.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed(text.substr(0, slash));
}

std::string path_extname(const std::string& path) {
  // Only the last dot counts: "a.tar.gz" gives "gz". A leading dot starts no extension, so
  // ".profile" gives "", and so does "a." once its lone dot is cut off.
  std::string ext = stdfs::path(path_basename(path)).extension().string();
  return ext.empty() ? ext : ext.substr(1);
}

std::string path_normalize(const std::string& path) {
  if (path.empty()) return ".";
  // Purely textual: "/a/./b/../c/" becomes "/a/c/" and then "/a/c". A ".." removes the name before
  // it even if that name is a link, and a leading ".." in a relative path stays, having nothing to
  // cancel.
  std::string text = trimmed(stdfs::path(path).lexically_normal().string());
  return text.empty() ? "." : text;
}

std::string path_join(const std::vector<std::string>& parts) {
  stdfs::path joined;
  // An empty part only adds a slash, which path_normalize takes off again. {"/a", "b", "../c"}
  // gives "/a/c", {"/a", "/c"} gives "/c", and an empty list gives ".".
  for (const auto& part : parts) joined /= part;
  return path_normalize(joined.string());
}

std::string path_resolve(const std::vector<std::string>& parts, const std::string& cwd) {
  // Starting from `cwd` makes relative parts absolute: "/w" with {"x", "../y"} gives "/w/y". An
  // absolute part replaces it.
  stdfs::path joined = cwd;
  for (const auto& part : parts) joined /= part;
  return path_normalize(joined.string());
}

std::optional<std::string> directory_path(const std::string& id) {
  // The map holds functions, not paths, so GLib is asked only for the requested folder, and at the
  // time of the call.
  static const std::unordered_map<std::string, std::function<std::optional<std::string>()>>
      directories = {
          {"home", [] { return std::optional<std::string>(g_get_home_dir()); }},
          {"config", [] { return std::optional<std::string>(g_get_user_config_dir()); }},
          {"data", [] { return std::optional<std::string>(g_get_user_data_dir()); }},
          {"cache", [] { return std::optional<std::string>(g_get_user_cache_dir()); }},
          {"state", [] { return std::optional<std::string>(g_get_user_state_dir()); }},
          {"runtime", [] { return std::optional<std::string>(g_get_user_runtime_dir()); }},
          {"temp", [] { return std::optional<std::string>(g_get_tmp_dir()); }},
          {"desktop", [] { return special(G_USER_DIRECTORY_DESKTOP); }},
          {"document", [] { return special(G_USER_DIRECTORY_DOCUMENTS); }},
          {"download", [] { return special(G_USER_DIRECTORY_DOWNLOAD); }},
          {"music", [] { return special(G_USER_DIRECTORY_MUSIC); }},
          {"picture", [] { return special(G_USER_DIRECTORY_PICTURES); }},
          {"public", [] { return special(G_USER_DIRECTORY_PUBLIC_SHARE); }},
          {"template", [] { return special(G_USER_DIRECTORY_TEMPLATES); }},
          {"video", [] { return special(G_USER_DIRECTORY_VIDEOS); }},
          {"app_config", [] { return std::optional(app_folder(g_get_user_config_dir())); }},
          {"app_data", [] { return std::optional(app_folder(g_get_user_data_dir())); }},
          {"app_cache", [] { return std::optional(app_folder(g_get_user_cache_dir())); }},
          {"app_log", [] { return std::optional(app_folder(g_get_user_state_dir())); }},
      };
  auto it = directories.find(id);
  if (it == directories.end()) return std::nullopt;
  return it->second();
}

const std::string& PathModule::name() const {
  static const std::string kName = "path";
  return kName;
}

bool PathModule::handle(AppHandle&, const std::string& command, Invocation& call) {
  using Answer = std::function<Result<Json>()>;
  // The wrappers turn a function on checked arguments into an Answer. They capture the call and
  // command by reference, which holds because the chosen Answer runs before handle returns.
  auto with_path = [&](auto fn) -> Answer {
    return [&call, &command, fn]() -> Result<Json> {
      auto path = string_arg(call, "path", command);
      if (!path) return fail(path.error());
      return fn(path.value());
    };
  };
  auto with_paths = [&](auto fn) -> Answer {
    return [&call, &command, fn]() -> Result<Json> {
      auto paths = string_list_arg(call, "paths", command);
      if (!paths) return fail(paths.error());
      return fn(paths.value());
    };
  };
  // Building the table reads no argument; only the chosen entry does, so a call is never refused
  // over an argument that belongs to another command.
  const std::unordered_map<std::string, Answer> answers = {
      {"basename", with_path([&](const std::string& path) -> Result<Json> {
         const Json* ext = find_arg(call, "ext");
         if (ext != nullptr && !ext->is_null() && !ext->is_string()) {
           return wrong_type("ext", command, *ext, "a string");
         }
         return Json(path_basename(path, ext && ext->is_string() ? ext->get<std::string>() : ""));
       })},
      {"dirname",
       with_path([](const std::string& p) -> Result<Json> { return Json(path_dirname(p)); })},
      {"extname",
       with_path([](const std::string& p) -> Result<Json> { return Json(path_extname(p)); })},
      {"is_absolute", with_path([](const std::string& p) -> Result<Json> {
         // The empty test comes first because front() on an empty string is undefined.
         return Json(!p.empty() && p.front() == '/');
       })},
      {"normalize",
       with_path([](const std::string& p) -> Result<Json> { return Json(path_normalize(p)); })},
      {"join", with_paths([](const std::vector<std::string>& p) -> Result<Json> {
         return Json(path_join(p));
       })},
      {"resolve", with_paths([](const std::vector<std::string>& p) -> Result<Json> {
         return Json(path_resolve(p, current_directory()));
       })},
      {"resolve_directory",
       [&]() -> Result<Json> {
         auto id = string_arg(call, "directory", command);
         if (!id) return fail(id.error());
         auto dir = directory_path(id.value());
         // An unknown id and a folder the user has not got both end in this message.
         if (!dir) return fail("unknown directory: " + id.value());
         const Json* path = find_arg(call, "path");
         // Without `path` the folder is returned as directory_path gave it, not normalized.
         if (path == nullptr || path->is_null()) return Json(*dir);
         if (!path->is_string()) return wrong_type("path", command, *path, "a string");
         return Json(path_join({*dir, path->get<std::string>()}));
       }},
  };
  auto it = answers.find(command);
  // The call stays unresolved here; false leaves it to the caller.
  if (it == answers.end()) return false;
  call.resolve(it->second());
  return true;
}

}  // namespace vintrel_lib::shell::modules
