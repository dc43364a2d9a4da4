/*
 * Pins down the values that the application context carries: identity, window, switches, updater
 * key, version and icon. Nearly every test builds a fresh context and compares fields with
 * literals, so a changed setting has to be changed here as well. The key test works on the
 * constant alone, and the version test passes its own text to build_application_context. Size
 * checks use ASSERT where an index into the same container follows, so a wrong size ends the test
 * before the access.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <stdexcept>

#include "config/application_context.hpp"

namespace {

using namespace vintrel_lib::config;
using vintrel_lib::base::Version;

// The output buffer starts as long as the input, which is enough because base64 text is longer
// than its bytes; length then trims it. With no ignore list and no end pointer, libsodium rejects
// whitespace and leftover characters, and any such failure comes back as an empty string.
std::string base64_decode(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  bytes.resize(length);
  return bytes;
}

TEST(ApplicationContext, IdentityAndTheFiveProductNames) {
  auto context = create_application_context();
  const auto& config = context.configuration;
  EXPECT_EQ(config.product_name, "Vintrel");
  EXPECT_EQ(config.main_binary_name, "Vintrel");
  EXPECT_EQ(config.version, "0.1.39");
  EXPECT_EQ(config.identifier, "com.vintrel");
  EXPECT_EQ(context.package_info.name, "Vintrel");
  EXPECT_EQ(context.package_info.package_name, "Vintrel");
  ASSERT_EQ(config.windows.size(), 1u);
  EXPECT_EQ(config.windows[0].title, "Vintrel");
  EXPECT_EQ(context.package_info.description,
            "Vintrel is a desktop application to manage your todo lists and print them.");
  EXPECT_FALSE(context.package_info.authors.empty());
}

TEST(ApplicationContext, OneMainWindowHiddenAndMaximized) {
  auto context = create_application_context();
  ASSERT_EQ(context.configuration.windows.size(), 1u);
  const auto& window = context.configuration.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create_at_startup);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.width, 800);
  EXPECT_EQ(window.height, 600);
  EXPECT_TRUE(window.maximized);
  EXPECT_FALSE(window.visible);
  // Everything else is the shell's default.
  WindowSettings expected;
  expected.title = "Vintrel";
  expected.maximized = true;
  expected.visible = false;
  // Comparing the whole struct also covers the fields that are not named above, so a changed
  // default or an extra setting shows up here.
  EXPECT_EQ(window, expected);
}

TEST(ApplicationContext, SwitchesSecurityBuildAndPackaging) {
  auto context = create_application_context();
  const auto& config = context.configuration;
  EXPECT_FALSE(config.tray_icon);
  EXPECT_FALSE(config.with_global_interface_object);
  EXPECT_FALSE(config.security.csp);
  EXPECT_FALSE(config.security.dev_csp);
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.asset_protocol_enabled);
  EXPECT_TRUE(config.security.asset_protocol_scope.empty());
  EXPECT_EQ(config.security.pattern, Pattern::kPlain);
  EXPECT_TRUE(config.security.capabilities.empty());
  EXPECT_TRUE(config.security.headers.empty());
  EXPECT_EQ(config.build.frontend_dist, "../dist");
#ifdef VINTREL_DEV_SERVER
  EXPECT_EQ(config.build.dev_url, "http://localhost:1420/");
#else
  EXPECT_FALSE(config.build.dev_url) << "a release build must not know the dev server";
#endif
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(context.app_icon);
  EXPECT_TRUE(context.page_init_scripts.empty());
}

TEST(ApplicationContext, ModuleSettingsHoldOnlyTheUpdaterKey) {
  auto context = create_application_context();
  // The comparison is on the serialized text, so a second module or another key beside pubkey
  // fails it too. The key is spliced in unescaped, which works because base64 has no character
  // that JSON must escape.
  EXPECT_EQ(context.configuration.module_settings.dump(),
            R"({"updater":{"pubkey":")" + std::string(kUpdaterPubkey) + R"("}})");
}

TEST(ApplicationContext, PubkeyIsAMinisignPublicKeyInBase64) {
  // With a 16-digit key name the decoded text has 39 + 16 + 1 + 56 + 1 = 113 bytes, which need 38
  // groups of four characters, so 152.
  ASSERT_EQ(kUpdaterPubkey.size(), 152u);
  auto text = base64_decode(kUpdaterPubkey);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      text, match,
      std::regex(
          "untrusted comment: minisign public key ([0-9A-F]{1,16})\n([A-Za-z0-9+/=]{56})\n")))
      << text;
  // 56 characters are 14 groups of four, and without padding each gives three bytes: 42.
  auto key = base64_decode(match[2].str());
  ASSERT_EQ(key.size(), 42u);  // algorithm, key id, Ed25519 public key
  EXPECT_EQ(key.substr(0, 2), "Ed");
  std::uint64_t key_id = 0;
  // The key id is stored with its lowest byte first, in bytes 2 to 9, so the loop starts at byte 9
  // and shifts upwards. The cast keeps a byte of 0x80 or more from being sign-extended over the
  // bits already collected.
  for (int i = 7; i >= 0; --i) key_id = (key_id << 8) | static_cast<unsigned char>(key[2 + i]);
  EXPECT_EQ(key_id, std::stoull(match[1].str(), nullptr, 16)) << "the comment names the key";
}

TEST(ApplicationContext, PackageVersionIsParsed) {
  auto context = create_application_context();
  const auto& version = context.package_info.version;
  EXPECT_EQ(version, (Version{0, 1, 39, {}, {}}));
  EXPECT_EQ(to_string(version), "0.1.39");
}

TEST(ApplicationContext, AVersionThatIsNotSemanticFails) {
  // One text lacks the patch number, one has a leading letter and one is empty.
  for (const char* text : {"0.1", "v0.1.39", ""}) {
    EXPECT_THROW(build_application_context(text), std::runtime_error) << text;
  }
  // The part after the hyphen is split at its dots, and the numeric identifier stays a string.
  EXPECT_EQ(build_application_context("0.2.0-beta.1").package_info.version.pre_release,
            (std::vector<std::string>{"beta", "1"}));
}

TEST(ApplicationContext, DefaultWindowIcon) {
  auto icon = create_application_context().default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels are stored row by row with four bytes each, alpha last: pixel(16, 3) starts at byte (3
  // * 32 + 16) * 4 = 448. The pointer leads into icon, and x and y must stay within 0 to 31.
  auto pixel = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  auto is_white = [](const std::uint8_t* p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
  };
  auto is_dark = [](const std::uint8_t* p) {
    return p[0] < 64 && p[1] < 64 && p[2] < 64 && p[3] == 255;
  };
  for (int i = 0; i < 32; ++i) {  // transparent surround
    EXPECT_EQ(pixel(i, 0)[3], 0);
    EXPECT_EQ(pixel(i, 31)[3], 0);
    EXPECT_EQ(pixel(0, i)[3], 0);
    EXPECT_EQ(pixel(31, i)[3], 0);
  }
  EXPECT_LT(pixel(1, 1)[3], 128) << "the corners are rounded";
  EXPECT_TRUE(is_white(pixel(16, 3)));
  EXPECT_TRUE(is_white(pixel(3, 16)));
  int bars_left = 0, bars_right = 0;
  // A bar counts where a dark pixel follows one that is not dark, so a bar several rows high
  // counts once. Row 0 is left out because each step reads the row above.
  for (int y = 1; y < 31; ++y) {  // count bar starts down each column
    if (is_dark(pixel(10, y)) && !is_dark(pixel(10, y - 1))) ++bars_left;
    if (is_dark(pixel(21, y)) && !is_dark(pixel(21, y - 1))) ++bars_right;
  }
  EXPECT_EQ(bars_left, 4);
  EXPECT_EQ(bars_right, 4);
  EXPECT_TRUE(is_white(pixel(15, 8))) << "the columns are apart";
  // Column x is compared with column 31 - x, so 16 columns cover both halves: 0 with 31, up to 15
  // with 16.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(std::memcmp(pixel(x, y), pixel(31 - x, y), 4), 0) << x << "," << y;
    }
  }
  // Two separately built contexts must point at the same pixel storage; only the address of the
  // temporary one is used.
  EXPECT_EQ(icon.rgba.data(), create_application_context().default_window_icon.rgba.data())
      << "the pixels are not copied";
}

// The program that serves the assets puts them into the context; the configuration knows none.
TEST(ApplicationContext, LeavesTheAssetTableToTheProgram) {
  EXPECT_EQ(create_application_context().assets, nullptr);
}

}  // namespace
