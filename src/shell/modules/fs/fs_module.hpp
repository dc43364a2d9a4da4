#pragma once

#include <functional>
#include <string>

#include "shell/module.hpp"
#include "shell/permissions/access.hpp"
#include "shell/permissions/fs_scope.hpp"

// The file-system module, "plugin:fs|COMMAND". Every path must pass the scope of the admitting
// grants or be one the user picked in a dialog, else the call fails with "forbidden path: " +
// the path. Arguments (JSON object members) and answers:
//   read_text_file   path: string                     -> a regular file's text, up to 1 GiB
//   (text_file.hpp) write_text_file  path: string, data: string       -> null (creates or replaces
//   the content) exists           path: string                     -> bool create           path:
//   string                     -> null (an empty file; truncates one) remove           path:
//   string, recursive?: bool   -> null rename           oldPath: string, newPath: string -> null
namespace vintrel_lib::shell::modules {

class FsModule : public Module {
 public:
  // The scope lists a call brings with it, given the command key and the call.
  using ScopeSource =
      std::function<permissions::ScopeLists(const std::string& key, const Invocation& call)>;

  // Hands a read of `path` to `read` once nothing still being written may change what it reads.
  using ReadGate = std::function<void(const std::string& path, std::function<void()> read)>;

  // Scopes from the permission table's grants for the calling window; picked paths from the
  // process's registry.
  explicit FsModule(ReadGate read_gate = {});
  FsModule(ScopeSource scopes, const permissions::PickedPaths& picked, ReadGate read_gate = {});

  const std::string& name() const override;
  bool handle(AppHandle& app, const std::string& command, Invocation& call) override;

 private:
  ScopeSource scopes_;
  const permissions::PickedPaths& picked_;
  ReadGate read_gate_;
};

}  // namespace vintrel_lib::shell::modules
