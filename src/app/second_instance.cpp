#include "app/second_instance.hpp"

#include <cstdio>

#include "shell/logging.hpp"

namespace vintrel_lib::app {
namespace {

bool ends_with_vrl(const std::string& argument) {
  return argument.size() >= 4 && argument.compare(argument.size() - 4, 4, ".vrl") == 0;
}

}  // namespace

std::string absolute_against(const std::string& path, const std::string& cwd) {
  if (path.empty() || path.front() == '/' || cwd.empty()) return path;
  std::string joined = cwd;
  if (joined.back() != '/') joined.push_back('/');
  // "./" parts are dropped; ".." is kept, since it means something else after a symbolic link.
  std::string_view rest = path;
  while (rest.starts_with("./")) {
    rest.remove_prefix(2);
    while (rest.starts_with("/")) rest.remove_prefix(1);
  }
  return joined + std::string(rest);
}

std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof(escaped), "\\u{%x}", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd) {
  auto log = shell::logging::get(shell::logging::kApp);
  log->debug("🔄 APP - Single-instance plugin activated");
  log->debug("📋 APP - Number of arguments: {}", args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    log->debug("📋 APP - Argument {}: {}", i, args[i]);
  }
  for (const std::string& argument : args) {
    log->debug("🔍 APP - Checking argument: {}", argument);
    if (!ends_with_vrl(argument)) {
      log->debug("❌ APP - Not a .vrl file: {}", argument);
      continue;
    }
    log->info("✅ APP - .vrl file detected: {}", argument);
    auto emitted = app.emit("file-opened", absolute_against(argument, cwd));
    if (emitted) {
      log->debug("📡 APP - file-opened event emitted successfully");
    } else {
      log->error("❌ APP - Error during emission: {}", debug_quoted(emitted.error()));
    }
  }
  app.run_on_main([&app] {
    if (shell::Window* window = app.get_window("main")) {
      [[maybe_unused]] auto ignored = window->set_focus();
    }
  });
}

}  // namespace vintrel_lib::app
