/*
 * Shows a window and then focuses it, stopping at the first step that fails. Each failure is
 * logged with a hint and returned to the caller as an error.
 */
#include "commands/application/show_window.hpp"

#include <string>

#include "shell/logging.hpp"

namespace vintrel_lib::commands::application {
namespace {

// The hint goes to the log alone; the caller gets only the message.
base::Error fail_with_hint(const std::string& message, const char* hint) {
  const auto log = shell::logging::get(shell::logging::kApplication);
  log->error("❌ APPLICATION - {}", message);
  log->error("❌ APPLICATION - {}", hint);
  return base::fail(message);
}

}  // namespace

base::Result<void> show_window(shell::Window* window) {
  const auto log = shell::logging::get(shell::logging::kApplication);
  log->debug("🪟 APPLICATION - Showing and focusing window");

  // The bridge always names the caller; a call without one is treated like a destroyed window.
  const base::Result<void> shown =
      window ? window->show() : base::Result<void>(base::fail("no window made the call"));
  if (!shown) {
    return fail_with_hint("Failed to show window: " + shown.error(),
                          "Window might be in an invalid state or already destroyed");
  }
  log->info("✅ APPLICATION - Window made visible");

  // The window cannot be null here, because a null one has already given a failed result above. A
  // failure from here on does not hide the window again.
  const base::Result<void> focused = window->set_focus();
  if (!focused) {
    return fail_with_hint("Failed to focus window: " + focused.error(),
                          "Window manager might be blocking automatic focus");
  }
  log->info("✅ APPLICATION - Focus set on window");
  log->info("🎯 APPLICATION - Window shown and focused successfully");
  return {};
}

}  // namespace vintrel_lib::commands::application
