/*
 * Assembles the settings, package details and window icon that describe this build of the
 * application. The icon's pixels are computed at compile time, while the rest is filled in at run
 * time from constants and a version text. That text is stored as given in the configuration and
 * also parsed for the package details, and a text that does not parse ends the build with an
 * exception. Development builds also carry the address of a local page server.
 */
#include "config/application_context.hpp"

#ifdef VINTREL_DEV_SERVER
#include <glib.h>
#endif

#include <array>
#include <stdexcept>

#include "build_config.hpp"

namespace vintrel_lib::config {
namespace {

constexpr int kIconSize = 32;

// The window icon: a white rounded square holding two columns of four dark bars, on transparent.
// Drawn at compile time so the pixels live in constant data.
constexpr std::array<std::uint8_t, kIconSize * kIconSize * 4> draw_window_icon() {
  std::array<std::uint8_t, kIconSize * kIconSize * 4> pixels{};
  // Coordinates in eighths of a pixel; the square covers pixels 1 to 30 with a 6 pixel radius.
  constexpr int kLow = 8, kHigh = 248, kRadius = 48;
  // Pulls the point to the nearest spot of an inner square from 56 to 200, then tests the distance
  // to it. Only corners lose area: (9, 9) is 47 away on both axes, 4418 against 2304, so outside;
  // (9, 128) gives 2209 and is inside.
  auto inside_square = [](int x, int y) {
    if (x < kLow || x >= kHigh || y < kLow || y >= kHigh) return false;
    int cx = x < kLow + kRadius ? kLow + kRadius : (x > kHigh - kRadius ? kHigh - kRadius : x);
    int cy = y < kLow + kRadius ? kLow + kRadius : (y > kHigh - kRadius ? kHigh - kRadius : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
  };
  // Bars are three pixels high with two between: rows 7-9, 12-14, 17-19 and 22-24.
  auto on_bar = [](int x, int y) {
    bool in_column = (x >= 6 && x <= 14) || (x >= 17 && x <= 25);
    bool in_row = y >= 7 && y <= 24 && (y - 7) % 5 < 3;
    return in_column && in_row;
  };
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      int covered = 0;  // 4 x 4 samples per pixel smooth the corners
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // The samples fall at odd eighths 1, 3, 5 and 7, so they lie symmetrically within the
          // pixel.
          if (inside_square(x * 8 + sx * 2 + 1, y * 8 + sy * 2 + 1)) ++covered;
        }
      }
      auto* p = &pixels[(y * kIconSize + x) * 4];
      bool bar = on_bar(x, y);
      p[0] = bar ? 0x22 : 0xFF;
      p[1] = bar ? 0x25 : 0xFF;
      p[2] = bar ? 0x29 : 0xFF;
      // Coverage becomes alpha: 16 samples give 255, 8 give 127.
      p[3] = static_cast<std::uint8_t>(covered * 255 / 16);
      if (covered == 0) p[0] = p[1] = p[2] = 0;
    }
  }
  return pixels;
}

// WindowIcon only refers to its pixels, so they need this static storage to outlive every context.
constexpr auto kWindowIconPixels = draw_window_icon();

constexpr std::string_view kProductName = "Vintrel";
constexpr std::string_view kAuthors = "The Vintrel developers";
constexpr std::string_view kDescription =
    "Vintrel is a desktop application to manage your todo lists and print them.";

#ifdef VINTREL_DEV_SERVER
// Returns the address as GLib writes it back after parsing; throws std::runtime_error if it cannot
// be parsed.
std::string parse_absolute_url(const char* text) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, &error);
  if (!uri) {
    std::string message = std::string("invalid development server address '") + text +
                          "': " + (error ? error->message : "");
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
  char* serialised = g_uri_to_string(uri);
  std::string result(serialised);
  g_free(serialised);
  g_uri_unref(uri);
  return result;
}
#endif

}  // namespace

ApplicationContext build_application_context(std::string_view version_text) {
  ShellConfiguration configuration;
  configuration.product_name = kProductName;
  configuration.main_binary_name = kProductName;
  configuration.version = version_text;
  configuration.identifier = "com.vintrel";

  WindowSettings main_window;
  main_window.title = kProductName;
  main_window.maximized = true;
  // The window starts hidden and appears once the page asks for it.
  main_window.visible = false;
  configuration.windows.push_back(std::move(main_window));

#ifdef VINTREL_DEV_SERVER
  configuration.build.dev_url = parse_absolute_url("http://localhost:1420/");
#endif
  configuration.build.frontend_dist = "../dist";
  configuration.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"};

  configuration.module_settings["updater"] = {{"pubkey", std::string(kUpdaterPubkey)}};

  ApplicationContext context;
  context.configuration = std::move(configuration);

  // Checked before the value is moved out, since a failed parse holds only an error.
  auto version = parse_version(version_text);
  if (!version) throw std::runtime_error("invalid package version: " + version.error());
  context.package_info = PackageInformation{kProductName, std::move(version.value()), kAuthors,
                                            kDescription, kProductName};

  context.default_window_icon = WindowIcon{kWindowIconPixels, kIconSize, kIconSize};
  return context;
}

ApplicationContext create_application_context() { return build_application_context(kVersionText); }

}  // namespace vintrel_lib::config
