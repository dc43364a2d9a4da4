#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/permissions/access.hpp"

namespace vintrel_lib::shell::permissions {

// The paths the user picked in the open and save dialogs, kept while the program runs. Any thread.
class PickedPaths {
 public:
  void record(std::string_view path);
  bool contains(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

// The process's registry, filled by the dialog module and read by the file-system module.
PickedPaths& picked_paths();
void record_picked_path(std::string_view path);

// "forbidden path: " + path
std::string forbidden_path(std::string_view path);

// A path is refused when a deny entry matches it, else admitted when an allow entry matches it or
// it was picked. Only absolute paths are admitted; they are compared after "." and ".." are
// folded, so neither can step past a deny entry. An entry is a path pattern, bare or as the
// "path" member of a map.
Result<void> check_fs_path(const ScopeLists& scopes, std::string_view path,
                           const PickedPaths& picked = picked_paths());

}  // namespace vintrel_lib::shell::permissions
