/*
 * Points WebKit at the folder with the page bridge extension and passes it the application's
 * origin. A missing library is logged, but the setup still goes on.
 */
#include "shell/gtk/page_bridge_loader.hpp"

#include <filesystem>

#include "shell/gtk/application.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

constexpr const char* kPageBridge = "libvintrel-page-bridge.so";

// The page bridge extension lives beside the executable, in the folder an installation carries.
std::filesystem::path page_bridge_folder() {
  // Errors go into the code instead of being thrown. An executable at "/opt/app/bin/shell" gives
  // "/opt/app/bin/web-extensions"; if the link cannot be read, the current folder is used instead.
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::current_path(error) : executable.parent_path()) /
         "web-extensions";
}

}  // namespace

void load_page_bridge(WebKitWebContext* context, gpointer app_data) {
  const auto& app = *static_cast<const Application*>(app_data);
  const auto folder = page_bridge_folder();
  std::error_code error;
  if (!std::filesystem::is_regular_file(folder / kPageBridge, error)) {
    logging::get(logging::kApp)
        ->error(
            "❌ APP - The page bridge is missing from {}: documents and print jobs cannot "
            "reach the window",
            logging::log_text(folder.string()));
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  // The new variant is floating and WebKit takes it over, so it is not released here.
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(app.options().origin.c_str()));
}

}  // namespace vintrel_lib::shell::gtk
