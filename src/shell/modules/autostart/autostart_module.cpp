/*
 * Switches starting the program at login on and off by writing or deleting one desktop entry. The
 * file is the only record: nothing is cached, so a query also sees changes made outside the
 * program. Calls are answered at once.
 */
#include "shell/modules/autostart/autostart_module.hpp"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <fstream>

namespace vintrel_lib::shell::modules {
namespace {

std::string own_executable() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the text is built from the returned length. On failure the
  // bare program name is used, which leaves finding it to the search path.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("vintrel");
}

}  // namespace

// A path with a reserved character is put in quotes, others stay bare. For example, /opt/My App$/v
// becomes "/opt/My App\\$/v": the space calls for quotes, and the dollar sign gets one backslash
// that the string escape doubles.
std::string desktop_exec_value(const std::string& executable) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = executable.find_first_of(kReserved) != std::string::npos;
  std::string value = quote ? "\"" : "";
  for (char c : executable) {
    // Inside quotes ", `, $ and \ take a backslash; the entry's string escapes then double every
    // backslash, and a field code's "%" is written "%%".
    if (quote && (c == '"' || c == '`' || c == '$')) {
      value += "\\\\";
      value.push_back(c);
    } else if (c == '\\') {
      // Quoting makes two backslashes of one and the string escape doubles both, which gives four.
      value += quote ? "\\\\\\\\" : "\\\\";
    } else if (c == '%') {
      // A percent sign alone does not call for quotes: /opt/50%/v becomes /opt/50%%/v.
      value += "%%";
    } else if (c == '\n') {
      value += "\\n";
    } else if (c == '\t') {
      value += "\\t";
    } else {
      value.push_back(c);
    }
  }
  if (quote) value.push_back('"');
  return value;
}

AutostartModule::AutostartModule()
    : AutostartModule(
          std::filesystem::path(g_get_user_config_dir()) / "autostart" / "com.vintrel.desktop",
          own_executable()) {}

AutostartModule::AutostartModule(std::filesystem::path entry, std::string executable)
    : entry_(std::move(entry)), executable_(std::move(executable)) {}

const std::string& AutostartModule::name() const {
  static const std::string kName = "autostart";
  return kName;
}

Result<Json> AutostartModule::enable() const {
  std::error_code error;
  std::filesystem::create_directories(entry_.parent_path(), error);
  if (error) return fail("failed to enable autostart: " + error.message());
  std::filesystem::path temp = entry_;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.0\n"
        << "Name=Vintrel\n"
        << "Exec=" << desktop_exec_value(executable_) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // The stream remembers an earlier failure to open or write, so this one check covers them all.
    // It comes before the rename, so an incomplete file never replaces a working entry.
    if (!out.flush()) return fail("failed to enable autostart: cannot write " + temp.string());
  }
  // Both names are in one folder, so the rename replaces the entry in one step.
  std::filesystem::rename(temp, entry_, error);
  if (error) return fail("failed to enable autostart: " + error.message());
  return Json(nullptr);
}

Result<Json> AutostartModule::disable() const {
  std::error_code error;
  // Removing a missing file sets no error, so disabling twice succeeds.
  std::filesystem::remove(entry_, error);
  if (error) return fail("failed to disable autostart: " + error.message());
  return Json(nullptr);
}

bool AutostartModule::handle(AppHandle&, const std::string& command, Invocation& call) {
  if (command == "enable") {
    call.resolve(enable());
  } else if (command == "disable") {
    call.resolve(disable());
  } else if (command == "is_enabled") {
    std::error_code error;
    // Only the file's presence counts, not its contents. With the error argument a failed lookup
    // answers false instead of throwing.
    call.resolve(Json(std::filesystem::is_regular_file(entry_, error)));
  } else {
    return false;
  }
  return true;
}

}  // namespace vintrel_lib::shell::modules
