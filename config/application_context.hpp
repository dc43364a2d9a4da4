#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/semver.hpp"
#include "build_config.hpp"  // kUpdaterPubkey

namespace vintrel_lib::shell {
struct AssetTable;
}  // namespace vintrel_lib::shell

namespace vintrel_lib::config {

// One window the shell creates. The defaults are the shell's own.
struct WindowSettings {
  std::string label = "main";
  bool create_at_startup = true;
  std::string url = "index.html";  // a page of the asset table, not an outside address
  std::string title;
  double width = 800;  // inner size in logical pixels
  double height = 600;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool focus = true;
  bool file_drop_enabled = true;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> theme, background_color, user_agent, proxy_url, parent;
  std::optional<std::string> additional_browser_args;
  bool javascript_enabled = true;
  bool incognito = false;  // false: the webview keeps its storage

  bool operator==(const WindowSettings&) const = default;
};

// How the page reaches the shell: "plain" talks to it directly, with no isolation page between.
enum class Pattern { kPlain };

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;  // the scheme that serves local files to the page
  std::vector<std::string> asset_protocol_scope;
  Pattern pattern = Pattern::kPlain;
  std::vector<std::string> capabilities;  // inline permission sets
  std::vector<std::pair<std::string, std::string>> headers;
};

struct BuildSettings {
  // The front-end dev server; present in development builds only, so a release build never
  // loads its page from a local port.
  std::optional<std::string> dev_url;
  std::string frontend_dist = "../dist";
};

struct BundleSettings {
  std::vector<std::string> icons;
};

struct ShellConfiguration {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  bool tray_icon = false;
  bool with_global_interface_object = false;
  SecuritySettings security;
  BuildSettings build;
  BundleSettings bundle;
  base::Json module_settings = base::Json::object();  // module name -> its settings
};

// 8-bit RGBA pixels, rows top to bottom, referenced in place.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PackageInformation {
  std::string_view name;
  Version version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct ApplicationContext {
  ShellConfiguration configuration;
  const shell::AssetTable* assets = nullptr;  // set by the program that serves them
  WindowIcon default_window_icon;
  std::optional<WindowIcon> app_icon;
  PackageInformation package_info;
  const void* permission_table = nullptr;
  std::vector<std::string> page_init_scripts;
};

// The context of this build. Throws std::runtime_error when a built-in value does not parse.
ApplicationContext create_application_context();

// The same context for another version text; create_application_context uses the build's.
ApplicationContext build_application_context(std::string_view version_text);

}  // namespace vintrel_lib::config
