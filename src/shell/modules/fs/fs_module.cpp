/*
 * Serves the page's file commands through one table that pairs a command name with its path
 * arguments and the function that does the work. A call is matched in the table, then its paths
 * are checked in turn against the window's scopes and the picked paths, and the first failure
 * answers it at once. Only when all paths have passed is the work handed to the async runtime,
 * where it touches the disk and resolves the call. Reads can be routed through a gate that holds
 * them until pending writes are done.
 */
#include "shell/modules/fs/fs_module.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "base/posix_io.hpp"
#include "shell/modules/fs/text_file.hpp"
#include "shell/modules/wire_args.hpp"

namespace vintrel_lib::shell::modules {
namespace {

namespace stdfs = std::filesystem;

// The bridge admitted the call already, so its grants are those of the calling window; every
// page it answers is a local one.
permissions::ScopeLists table_scopes(const std::string& key, const Invocation& call) {
  // A call without a window is looked up under the empty label.
  std::string label = call.window ? call.window->label() : std::string();
  auto grants = permissions::check_command_access(key, label, "", true);
  // No grant gives empty lists rather than an error; handle still runs the path check with them.
  if (!grants) return {};
  return permissions::grant_scopes(grants.value());
}

std::string failure(const std::string& what, const std::string& path, const std::string& cause) {
  return "failed to " + what + " " + path + ": " + cause;
}

Result<Json> read_text(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return fail(text.error());
  return Json(std::move(text.value()));
}

// Writes straight into the file: O_TRUNC empties an existing one at open, so empty `data` leaves
// an empty file, which is how "create" works. The process's umask narrows the 0666 mode of a new
// file.
Result<Json> write_text(const std::string& path, const std::string& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(failure("write", path, std::strerror(errno)));
  if (const int error = write_all(fd, data.data(), data.size())) {
    ::close(fd);
    // kWroteNothing is not an errno value, so strerror cannot name it; it is reported as an I/O
    // error instead.
    return fail(failure("write", path, std::strerror(error == kWroteNothing ? EIO : error)));
  }
  // Some file systems report a failed write only at close, so success is not answered before this.
  if (::close(fd) != 0) return fail(failure("write", path, std::strerror(errno)));
  return Json(nullptr);
}

Result<Json> exists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow a final link, so a link whose target is gone still counts as
  // existing. A missing path answers false, not an error.
  return Json(stdfs::exists(stdfs::symlink_status(path, error)));
}

Result<Json> remove(const std::string& path, bool recursive) {
  std::error_code error;
  if (recursive) {
    // A path that does not exist is no error here: remove_all counts zero removals and the call
    // succeeds.
    stdfs::remove_all(path, error);
  } else if (!stdfs::remove(path, error) && !error) {
    // A single remove returns false without an error when nothing was there, so the cause is
    // supplied by hand. A folder that still has entries sets `error` and fails below.
    return fail(failure("remove", path, std::strerror(ENOENT)));
  }
  if (error) return fail(failure("remove", path, error.message()));
  return Json(nullptr);
}

Result<Json> rename(const std::string& from, const std::string& to) {
  std::error_code error;
  // An existing file at `to` is replaced. A move to another file system fails, since nothing is
  // copied.
  stdfs::rename(from, to, error);
  if (error) return fail(failure("rename", from, error.message()));
  return Json(nullptr);
}

// Each command: its path arguments, then the work, which runs on the async runtime.
struct Command {
  // The order matters: `run` gets the admitted paths in this order, so for "rename" p[0] is
  // oldPath and p[1] is newPath.
  std::vector<std::string> path_args;
  // A plain function pointer, so the table's lambdas can capture nothing and get all they need as
  // parameters.
  Result<Json> (*run)(const Invocation& call, const std::vector<std::string>& paths,
                      const std::string& command);
  // Whether it reads a file that a write still under way would change.
  bool reads = false;
};

const std::unordered_map<std::string, Command>& commands() {
  static const std::unordered_map<std::string, Command> table = {
      {"read_text_file",
       {{"path"},
        [](const Invocation&, const std::vector<std::string>& p, const std::string&) {
          return read_text(p[0]);
        },
        true}},
      {"write_text_file",
       {{"path"},
        [](const Invocation& call, const std::vector<std::string>& p, const std::string& command) {
          // Read before the file is opened, so a call with missing or mistyped data leaves the
          // file untouched.
          auto data = string_arg(call, "data", command);
          if (!data) return Result<Json>(fail(data.error()));
          return write_text(p[0], data.value());
        }}},
      {"exists",
       {{"path"},
        [](const Invocation&, const std::vector<std::string>& p, const std::string&) {
          return exists(p[0]);
        }}},
      {"create",
       {{"path"},
        [](const Invocation&, const std::vector<std::string>& p, const std::string&) {
          return write_text(p[0], "");
        }}},
      {"remove",
       {{"path"},
        [](const Invocation& call, const std::vector<std::string>& p, const std::string& command) {
          const Json* recursive = find_arg(call, "recursive");
          // Missing and null both mean false. Another type, such as the string "true", is refused
          // rather than taken as a wish to delete a whole tree.
          if (recursive != nullptr && !recursive->is_null() && !recursive->is_boolean()) {
            return Result<Json>(wrong_type("recursive", command, *recursive, "a boolean"));
          }
          return remove(p[0],
                        recursive != nullptr && recursive->is_boolean() && recursive->get<bool>());
        }}},
      {"rename",
       {{"oldPath", "newPath"},
        [](const Invocation&, const std::vector<std::string>& p, const std::string&) {
          return rename(p[0], p[1]);
        }}},
  };
  return table;
}

}  // namespace

FsModule::FsModule(ReadGate read_gate)
    : FsModule(table_scopes, permissions::picked_paths(), std::move(read_gate)) {}

// `picked` is kept as a reference, so the registry must outlive the module.
FsModule::FsModule(ScopeSource scopes, const permissions::PickedPaths& picked, ReadGate read_gate)
    : scopes_(std::move(scopes)), picked_(picked), read_gate_(std::move(read_gate)) {}

const std::string& FsModule::name() const {
  static const std::string kName = "fs";
  return kName;
}

bool FsModule::handle(AppHandle& app, const std::string& command, Invocation& call) {
  auto it = commands().find(command);
  if (it == commands().end()) return false;
  const Command& entry = it->second;

  permissions::ScopeLists scopes = scopes_("plugin:fs|" + command, call);
  std::vector<std::string> paths;
  // All paths must pass before any work starts: a rename with an admitted oldPath and a forbidden
  // newPath changes nothing.
  for (const std::string& key : entry.path_args) {
    auto path = string_arg(call, key, command);
    if (!path) {
      call.resolve(fail(path.error()));
      return true;
    }
    if (auto admitted = permissions::check_fs_path(scopes, path.value(), picked_); !admitted) {
      call.resolve(fail(admitted.error()));
      return true;
    }
    paths.push_back(std::move(path.value()));
  }
  // The work runs after handle may have returned, so it owns copies of the call, the paths and the
  // command name.
  auto work = [run = entry.run, call = call, paths, command] {
    call.resolve(run(call, paths, command));
  };
  // The gate receives the first path only, which is enough for the one command marked as a read.
  // Without a gate, reads start like the other commands.
  if (entry.reads && read_gate_) {
    app.spawn([gate = read_gate_, path = paths[0], work = std::move(work)] { gate(path, work); });
  } else {
    app.spawn(std::move(work));
  }
  return true;
}

}  // namespace vintrel_lib::shell::modules
