/*
 * Checks how the address of the update manifest follows from the stored updateChannel value, the
 * release host and the processor of the build, and that the log tells each step of that choice. A
 * table of configuration.json contents goes through get_update_endpoint, with a fresh directory,
 * app and store registry per case, and both the address and the complete log are compared. The
 * registry must be in the app's state before the call, because the lookup reaches the store
 * through it. Further tests cover an open store, an absent registry, the default host and the
 * target names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "commands/updater/update_endpoint.hpp"
#include "fakes/fake_app.hpp"
#include "shell/gtk/page_facts.hpp"
#include "shell/modules/store/store_registry.hpp"
#include "shell/updater/updater.hpp"
#include "updater/update_rig.hpp"

namespace {

using namespace vintrel_lib;
using commands::updater::get_update_endpoint;
using vintrel_test::FakeAppHandle;
using vintrel_test::LogCapture;
using vintrel_test::TempDir;
using vintrel_test::update_rig::write_file;

constexpr const char* kHost = "https://releases.test";
// Both addresses are kHost, a slash and a manifest name; the beta name is the stable one with
// "beta." in front.
constexpr const char* kStable = "https://releases.test/linux-x86_64.json";
constexpr const char* kBeta = "https://releases.test/beta.linux-x86_64.json";

// One stored value and what has to follow from it. The channel keeps the text as it was read even
// when it is unknown: "Beta" is logged as Beta, while the endpoint is the stable address and warns
// is true.
struct ChannelCase {
  const char* name;
  std::optional<std::string> file;   // configuration.json, or no file
  std::string raw;                   // how the stored value is shown
  std::vector<std::string> reading;  // the lines between the raw value and the final channel
  std::string channel;               // as the lines show it
  const char* endpoint;
  bool warns;
};

// Builds the log in the order the lookup writes it, with the warning between the final channel and
// the endpoint line. The caller compares the complete vector, so an extra, missing or swapped line
// fails the case.
std::vector<std::string> expected_lines(const ChannelCase& c) {
  std::vector<std::string> lines = {"DEBUG 🔍 UPDATER - Checking store for updateChannel...",
                                    "DEBUG 🔍 UPDATER - Raw store value: " + c.raw};
  lines.insert(lines.end(), c.reading.begin(), c.reading.end());
  lines.push_back("DEBUG 🔍 UPDATER - Final channel: '" + c.channel + "'");
  if (c.warns) {
    lines.push_back("WARN ⚠️ UPDATER - Unknown channel '" + c.channel +
                    "', defaulting to stable/macos");
  }
  lines.push_back("INFO 🌐 UPDATER - Using endpoint: " + std::string(c.endpoint) +
                  " (channel: " + c.channel + ", platform: macos, macOS: true)");
  return lines;
}

const std::string kMissing =
    "DEBUG 🔍 UPDATER - No updateChannel found in store, using default: stable";
const std::string kObject = "DEBUG 🔍 UPDATER - Found object, looking for 'value' field";
const std::string kNoValue =
    "DEBUG 🔍 UPDATER - No valid 'value' field found in object, using default: stable";
const std::string kNeither =
    "DEBUG 🔍 UPDATER - Value is neither string nor object, using default: stable";

std::string converting(const std::string& json) {
  return "DEBUG 🔍 UPDATER - Converting value to string: " + json;
}
std::string direct(const std::string& channel) {
  return "DEBUG 🔍 UPDATER - Found direct string value: '" + channel + "'";
}
std::string in_value(const std::string& channel) {
  return "DEBUG 🔍 UPDATER - Found string in 'value' field: '" + channel + "'";
}

// The json text is used unchanged in the file, in the raw value and in the converting line, so it
// must be written just as the log prints JSON, without spaces. For 3 the file is
// {"updateChannel":3}, the raw value Some(3), and the first reading line ends in ": 3".
ChannelCase stored(const char* name, const std::string& json, std::vector<std::string> reading,
                   std::string channel, const char* endpoint, bool warns = false) {
  reading.insert(reading.begin(), converting(json));
  return {name,
          "{\"updateChannel\":" + json + "}",
          "Some(" + json + ")",
          std::move(reading),
          channel,
          endpoint,
          warns};
}

// Only the exact texts beta and stable pass without a warning; a capital, a leading blank or an
// empty text keeps its channel name but gets the stable address. A value of the wrong type becomes
// the channel stable with no warning. An object is searched one level deep, so
// {"value":{"value":"beta"}} gives stable, and a malformed file counts as no file.
TEST(UpdateEndpoint, ReadsTheChannelInEveryShapeTheStoreMayHold) {
  const ChannelCase cases[] = {
      {"no file", std::nullopt, "None", {kMissing}, "stable", kStable, false},
      {"malformed file", "{not json", "None", {kMissing}, "stable", kStable, false},
      {"no key",
       "{\"lastPrinter\":{\"value\":\"x\"}}",
       "None",
       {kMissing},
       "stable",
       kStable,
       false},
      stored("entry beta", "{\"value\":\"beta\"}", {kObject, in_value("beta")}, "beta", kBeta),
      stored("bare beta", "\"beta\"", {direct("beta")}, "beta", kBeta),
      stored("entry stable", "{\"value\":\"stable\"}", {kObject, in_value("stable")}, "stable",
             kStable),
      stored("bare stable", "\"stable\"", {direct("stable")}, "stable", kStable),
      stored("capital B", "{\"value\":\"Beta\"}", {kObject, in_value("Beta")}, "Beta", kStable,
             true),
      stored("leading blank", "\" beta\"", {direct(" beta")}, " beta", kStable, true),
      stored("empty text", "\"\"", {direct("")}, "", kStable, true),
      stored("value null", "{\"value\":null}", {kObject, kNoValue}, "stable", kStable),
      stored("value number", "{\"value\":1}", {kObject, kNoValue}, "stable", kStable),
      stored("value object", "{\"value\":{\"value\":\"beta\"}}", {kObject, kNoValue}, "stable",
             kStable),
      stored("other member", "{\"channel\":\"beta\"}", {kObject, kNoValue}, "stable", kStable),
      stored("true", "true", {kNeither}, "stable", kStable),
      stored("number", "3", {kNeither}, "stable", kStable),
      stored("array", "[\"beta\"]", {kNeither}, "stable", kStable),
      stored("null", "null", {kNeither}, "stable", kStable),
      // A line break in the stored text must not start a forged line of its own.
      stored("line break", "\"x\\ny\"", {direct("x\\x0ay")}, "x\\x0ay", kStable, true),
  };
  // In the line break case the JSON escape \n decodes to a real line break, which the channel
  // lines show as the four characters \x0a, while the raw value still shows the JSON escape.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.file) write_file(dir.path() / "configuration.json", *c.file);
    FakeAppHandle app(1);
    app.state().manage(std::make_shared<shell::modules::StoreRegistry>(dir.path()));
    // Capturing starts after the setup, so the compared lines come from the call alone.
    LogCapture log(shell::logging::kUpdater);

    const auto endpoint = get_update_endpoint(app, kHost);

    ASSERT_TRUE(endpoint.ok()) << endpoint.error();
    EXPECT_EQ(endpoint.value(), c.endpoint);
    EXPECT_EQ(log.lines(), expected_lines(c));
  }
}

// The file says stable and the open store is then set to beta, so the answer tells which of the
// two was read. It also needs the lookup to use the same registry object that the test opened the
// store from.
TEST(UpdateEndpoint, ReadsTheStoreThatThePageHasOpenNotTheFile) {
  TempDir dir;
  write_file(dir.path() / "configuration.json", "{\"updateChannel\":{\"value\":\"stable\"}}");
  FakeAppHandle app(1);
  auto registry = std::make_shared<shell::modules::StoreRegistry>(dir.path());
  app.state().manage(registry);
  auto store = registry->open("configuration.json");
  ASSERT_TRUE(store.ok());
  store.value()->set("updateChannel", base::Json{{"value", "beta"}});

  const auto endpoint = get_update_endpoint(app, kHost);

  ASSERT_TRUE(endpoint.ok());
  EXPECT_EQ(endpoint.value(), kBeta);
}

// No registry is put into the app's state here. The empty log shows that the store is obtained
// before the first "Checking store" line is written.
TEST(UpdateEndpoint, FailsWithoutAStoreAndLogsNothing) {
  FakeAppHandle app(1);
  LogCapture log(shell::logging::kUpdater);

  const auto endpoint = get_update_endpoint(app, kHost);

  ASSERT_FALSE(endpoint.ok());
  // A search with rfind from position 0 can match only at the start, so 0 means the error begins
  // with this prefix; the rest of the text is left open.
  EXPECT_EQ(endpoint.error().rfind("Unable to access store: ", 0), 0u) << endpoint.error();
  EXPECT_TRUE(log.lines().empty());
}

// Without a host argument the build's own release host is used, and the empty directory leads to
// the stable manifest.
TEST(UpdateEndpoint, UsesTheBuildsReleaseHost) {
  TempDir dir;
  FakeAppHandle app(1);
  app.state().manage(std::make_shared<shell::modules::StoreRegistry>(dir.path()));

  const auto endpoint = get_update_endpoint(app);

  ASSERT_TRUE(endpoint.ok());
  EXPECT_EQ(endpoint.value(), std::string(config::kReleaseHost) + "/linux-x86_64.json");
  EXPECT_EQ(endpoint.value().rfind("https://", 0), 0u);
}

// ---- The update target -----------------------------------------------------------------------

TEST(UpdateTarget, IsChosenByTheProcessorTheProgramWasBuiltFor) {
  // The match is exact in case and length, and an empty target stands for a processor without a
  // release.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"x86_64", "linux-x86_64"},
      {"aarch64", "linux-aarch64"},
      // Processors no release is built for, and names that are not uname's.
      {"armv7l", ""},
      {"riscv64", ""},
      {"amd64", ""},
      {"X86_64", ""},
      {"x86_64 ", ""},
      {"", ""},
  };
  for (const auto& [processor, target] : cases) {
    SCOPED_TRACE(std::string(processor));
    EXPECT_EQ(shell::updater::target_for_processor(processor), target);
  }

  // One target for the whole program: the manifest it reads, the entry the updater takes
  // without being told, and what the page is given to ask for.
  const std::string own(shell::updater::target_for_processor(shell::updater::kBuildProcessor));
  // For x86_64 the names are linux-x86_64.json and beta.linux-x86_64.json, the endings of kStable
  // and kBeta. Changing the target in one place alone would break one of these three comparisons.
  EXPECT_EQ(commands::updater::stable_manifest_name(), own + ".json");
  EXPECT_EQ(commands::updater::beta_manifest_name(), "beta." + own + ".json");
  EXPECT_EQ(shell::gtk::page_facts()["updateTarget"], own);
}

}  // namespace
