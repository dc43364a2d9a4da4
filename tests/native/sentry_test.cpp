#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/startup_fakes.hpp"
#include "sentry/dsn.hpp"
#include "sentry/envelope.hpp"
#include "sentry/event.hpp"
#include "sentry/sentry.hpp"
#include "sentry/transport.hpp"
#include "shell/logging.hpp"
#include "shell/modules/store/store_registry.hpp"

namespace {

namespace sentry = vintrel_lib::sentry;
namespace logging = vintrel_lib::shell::logging;
using namespace std::chrono_literals;
using vintrel_lib::base::Json;
using vintrel_lib::shell::modules::StoreRegistry;
using vintrel_test::CapturedLog;
using vintrel_test::FakeApp;
using vintrel_test::TempDir;

// ---- DSN ------------------------------------------------------------------------------------

struct ValidDsn {
  const char* text;
  const char* envelope_url;
  const char* key;
  std::optional<std::string> secret;
  const char* host;
  std::optional<std::uint16_t> port;
  const char* prefix;
  const char* project;
};

class DsnAccepted : public testing::TestWithParam<ValidDsn> {};

TEST_P(DsnAccepted, GivesTheEndpointAndKey) {
  const auto& row = GetParam();
  auto dsn = sentry::parse_dsn(row.text);
  ASSERT_TRUE(dsn.ok()) << dsn.error();
  EXPECT_EQ(dsn.value().envelope_url(), row.envelope_url);
  EXPECT_EQ(dsn.value().public_key, row.key);
  EXPECT_EQ(dsn.value().secret_key, row.secret);
  EXPECT_EQ(dsn.value().host, row.host);
  EXPECT_EQ(dsn.value().port, row.port);
  EXPECT_EQ(dsn.value().path_prefix, row.prefix);
  EXPECT_EQ(dsn.value().project_id, row.project);
  EXPECT_EQ(dsn.value().text, row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DsnAccepted,
    testing::Values(
        // The service's own form: 85 characters.
        ValidDsn{
            "https://0123456789abcdef0123456789abcdef@o450000000000001.ingest.de/4500000000000001",
            "https://o450000000000001.ingest.de/api/4500000000000001/envelope/",
            "0123456789abcdef0123456789abcdef", std::nullopt, "o450000000000001.ingest.de",
            std::nullopt, "", "4500000000000001"},
        ValidDsn{"http://abc@127.0.0.1:9000/42", "http://127.0.0.1:9000/api/42/envelope/", "abc",
                 std::nullopt, "127.0.0.1", 9000, "", "42"},
        ValidDsn{"https://abc@reports.example.org/relay/eu/42",
                 "https://reports.example.org/relay/eu/api/42/envelope/", "abc", std::nullopt,
                 "reports.example.org", std::nullopt, "/relay/eu", "42"},
        ValidDsn{"https://abc:def@Reports.Example.org:443/7",
                 "https://reports.example.org:443/api/7/envelope/", "abc", "def",
                 "reports.example.org", 443, "", "7"},
        ValidDsn{"HTTP://abc@[::1]:8080/7", "http://[::1]:8080/api/7/envelope/", "abc",
                 std::nullopt, "[::1]", 8080, "", "7"}));

class DsnRefused : public testing::TestWithParam<const char*> {};

TEST_P(DsnRefused, GivesAReason) {
  auto dsn = sentry::parse_dsn(GetParam());
  ASSERT_FALSE(dsn.ok());
  EXPECT_FALSE(dsn.error().empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, DsnRefused,
                         testing::Values("", "not a dsn", "ftp://abc@host/1", "https://host/1",
                                         "https://@host/1", "https://abc:@host/1", "https://abc@/1",
                                         "https://abc@host", "https://abc@host/",
                                         "https://abc@host/42/", "https://abc@host/project",
                                         "https://abc@host:0/1", "https://abc@host:65536/1",
                                         "https://abc@host:port/1", "https://abc@host/1?x=1",
                                         "https://abc@host/1#x", "https://abc@host//1",
                                         "https://ab c@host/1", "https://abc@ho st/1",
                                         "https://abc@[::1/1", "https://abc@[::1]x/1"));

TEST(Dsn, AuthHeaderNamesTheClientAndKeyAndASecretOnlyWhenThereIsOne) {
  auto plain = sentry::parse_dsn("https://abc@host/1");
  auto secret = sentry::parse_dsn("https://abc:def@host/1");
  ASSERT_TRUE(plain.ok() && secret.ok());
  EXPECT_EQ(plain.value().auth_header("vintrel-native/0.1.39"),
            "Sentry sentry_version=7, sentry_client=vintrel-native/0.1.39, sentry_key=abc");
  EXPECT_EQ(secret.value().auth_header("c/1"),
            "Sentry sentry_version=7, sentry_client=c/1, sentry_key=abc, sentry_secret=def");
}

// ---- Event and envelope ---------------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the envelope must end with a line feed";
  return lines;
}

TEST(Envelope, HeaderItemAndPayloadWithTheLengthInBytes) {
  auto dsn = sentry::parse_dsn("https://abc@host/1");
  ASSERT_TRUE(dsn.ok());
  struct Row {
    std::string value;
    std::string sent;  // the value as it travels
  } rows[] = {
      {"plain", "plain"},
      {"disque plein: é", "disque plein: é"},
      {"line\nbreak", "line\nbreak"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},  // replaced, not thrown on
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    sentry::Event event = sentry::base_event(std::chrono::system_clock::now());
    event["message"] = row.value;
    std::string envelope = sentry::make_envelope(event, dsn.value(), "2025-03-14T09:05:07.000Z");
    auto lines = lines_of(envelope);
    ASSERT_EQ(lines.size(), 3u);

    Json header = Json::parse(lines[0]);
    EXPECT_EQ(header["event_id"], event["event_id"]);
    EXPECT_EQ(header["dsn"], "https://abc@host/1");
    EXPECT_EQ(header["sent_at"], "2025-03-14T09:05:07.000Z");
    EXPECT_EQ(header["sdk"]["name"], "vintrel.native");

    Json item = Json::parse(lines[1]);
    EXPECT_EQ(item["type"], "event");
    EXPECT_EQ(item["content_type"], "application/json");
    EXPECT_EQ(item["length"].get<std::size_t>(), lines[2].size());

    Json payload = Json::parse(lines[2]);
    EXPECT_EQ(payload["message"], row.sent);
    EXPECT_EQ(payload["event_id"], event["event_id"]);
  }
}

TEST(Event, CarriesThePlatformButNoReleaseAndNothingPersonal) {
  auto event = sentry::base_event(std::chrono::system_clock::time_point(1741943107123ms));
  EXPECT_EQ(event["timestamp"], "2025-03-14T09:05:07.123Z");
  EXPECT_EQ(event["platform"], "native");
  EXPECT_FALSE(event.contains("release"));
  EXPECT_EQ(event["environment"], "production");
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["contexts"]["os"]["name"], "Linux");
  for (const char* personal : {"user", "server_name", "breadcrumbs", "extra", "request"}) {
    EXPECT_FALSE(event.contains(personal)) << personal;
  }
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(event.dump().find(std::string("\"") + host + "\""), std::string::npos);
}

TEST(Event, IdsAreRandomVersion4Uuids) {
  std::string first = sentry::new_event_id();
  std::string second = sentry::new_event_id();
  EXPECT_NE(first, second);
  for (const auto& id : {first, second}) {
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(id[12], '4');
    EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
  }
}

TEST(Event, FramesAreListedOldestFirstWithTheirImages) {
  sentry::Image program{0x1000, 0x1000, "vintrel",
                        std::string("\x01\x02\x03\x04\x05\x06\x07\x08"
                                    "\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10",
                                    16)};
  sentry::Event event = sentry::base_event(std::chrono::system_clock::now());
  sentry::add_exception(event, "SIGSEGV", "Segmentation fault at 0x0",
                        {{"type", "signalhandler"}, {"handled", false}},
                        {{0x1010, "inner", &program}, {0x9000, "", nullptr}});
  const Json& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "SIGSEGV");
  EXPECT_EQ(exception["mechanism"]["handled"], false);
  const Json& frames = exception["stacktrace"]["frames"];
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (Json{{"instruction_addr", "0x9000"}}));
  EXPECT_EQ(frames[1], (Json{{"instruction_addr", "0x1010"},
                             {"function", "inner"},
                             {"package", "vintrel"},
                             {"image_addr", "0x1000"}}));
  ASSERT_EQ(event["debug_meta"]["images"].size(), 1u);
  const Json& image = event["debug_meta"]["images"][0];
  EXPECT_EQ(image["code_file"], "vintrel");
  EXPECT_EQ(image["image_size"], 0x1000);
  EXPECT_EQ(image["code_id"], "0102030405060708090a0b0c0d0e0f10");
  EXPECT_EQ(image["debug_id"], "04030201-0605-0807-090a-0b0c0d0e0f10");
}

TEST(Event, LoadedImagesAreNamedByFileNameOnly) {
  auto images = sentry::loaded_images();
  ASSERT_FALSE(images.empty());
  for (const auto& image : images) {
    EXPECT_EQ(image.name.find('/'), std::string::npos) << image.name;
  }
  auto here = reinterpret_cast<std::uintptr_t>(&sentry::loaded_images);
  const sentry::Image* own = sentry::image_of(images, here);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->name, "vintrel_tests");
}

TEST(Event, TheHomeDirectoryIsWrittenAsATildeAsThePageWritesIt) {
  std::ifstream in(std::filesystem::path(VINTREL_SOURCE_DIR) /
                   "tests/shared/home_scrub_cases.json");
  const Json table = Json::parse(in);
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& row : table["cases"]) {
    const std::string text = row["text"];
    const std::string scrubbed = row["scrubbed"];
    SCOPED_TRACE(text);
    Json value = {{"a", text}, {"list", {text, 1}}};
    sentry::scrub_home(value, row["home"].get<std::string>());
    EXPECT_EQ(value, (Json{{"a", scrubbed}, {"list", {scrubbed, 1}}}));
  }
}

// ---- Rate limits ----------------------------------------------------------------------------

TEST(RateLimits, TheServiceSaysHowLongErrorsWait) {
  struct Row {
    long status;
    std::optional<std::string> retry_after;
    std::optional<std::string> limits;
    std::optional<std::chrono::seconds> wait;
  } rows[] = {
      {200, std::nullopt, std::nullopt, std::nullopt},
      {500, "30", std::nullopt, std::nullopt},
      {429, std::nullopt, std::nullopt, 60s},
      {429, "30", std::nullopt, 30s},
      {429, " 2.5 ", std::nullopt, 3s},
      {429, "soon", std::nullopt, 60s},
      {429, "Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt, 0s},  // already past
      {200, std::nullopt, "60:error:key", 60s},
      {200, std::nullopt, "60::organization", 60s},
      {200, std::nullopt, "60:transaction;session:key", std::nullopt},
      {200, std::nullopt, "30:default;error:key, 120::organization", 120s},
      {200, std::nullopt, "120:transaction:key, 30:error:key", 30s},
      {429, "300", "60:error:key", 60s},  // the service's own header wins
      {429, "300", "60:transaction:key", std::nullopt},
      {200, std::nullopt, "garbage, :error, x:error:key", std::nullopt},
      {200, std::nullopt, "99999999999999999999:error:key", 1000000000s},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.status) + " " + row.retry_after.value_or("-") + " " +
                 row.limits.value_or("-"));
    EXPECT_EQ(sentry::error_backoff({row.status, row.retry_after, row.limits}), row.wait);
  }
}

// ---- Consent --------------------------------------------------------------------------------

class Consent : public testing::Test {
 protected:
  Consent() {
    registry_ = std::make_shared<StoreRegistry>(folder_.path());
    app_.managed.manage(registry_);
  }

  void store(const std::optional<Json>& value) {
    auto preferences = registry_->open("configuration.json");
    ASSERT_TRUE(preferences.ok());
    if (value) {
      preferences.value()->set("userAcceptedErrorReporting", *value);
    } else {
      preferences.value()->remove("userAcceptedErrorReporting");
    }
  }

  bool sent() {
    sentry::Event event = {{"event_id", "e1"}, {"message", "boom"}};
    auto result = sentry::filter_event_by_consent(app_, event);
    if (result) {
      EXPECT_EQ(*result, event) << "an accepted event is passed on unchanged";
    }
    return result.has_value();
  }

  TempDir folder_;
  FakeApp app_;
  std::shared_ptr<StoreRegistry> registry_;
  CapturedLog log_;
};

// The table the page's consent check and its preferences are held to as well.
TEST_F(Consent, OnlyAStoredTrueLetsTheEventThrough) {
  std::ifstream in(std::filesystem::path(VINTREL_SOURCE_DIR) / "tests/shared/consent_cases.json");
  const Json table = Json::parse(in);
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& row : table["cases"]) {
    SCOPED_TRACE(row["name"].get<std::string>());
    store(row.contains("stored") ? std::optional<Json>(row["stored"]) : std::nullopt);
    const bool consent = row["consent"];
    std::size_t before = log_.lines().size();
    EXPECT_EQ(sent(), consent);
    auto lines = log_.lines();
    std::vector<std::string> written;
    for (std::size_t i = before; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].target, logging::kSentry);
      EXPECT_EQ(lines[i].level, spdlog::level::debug);
      written.push_back(lines[i].message);
    }
    EXPECT_EQ(written, (std::vector<std::string>{
                           "🔍 SENTRY - Checking user preferences for event sending",
                           consent ? "✅ SENTRY - User has consented: sending event"
                                   : "🔒 SENTRY - User has not consented: ignoring event",
                       }));
  }
}

TEST_F(Consent, IsReadAgainForEveryEvent) {
  EXPECT_FALSE(sent());
  store(Json{{"value", true}});
  EXPECT_TRUE(sent());
  store(Json{{"value", false}});
  EXPECT_FALSE(sent());
  // Written by the page through the same shared store: no reload, no restart.
  store(Json{{"value", true}});
  EXPECT_TRUE(sent());
}

TEST_F(Consent, IsReadFromThePreferencesFileWhenTheStoreIsNotOpenYet) {
  std::ofstream(folder_.path() / "configuration.json")
      << R"({"userAcceptedErrorReporting":{"value":true}})";
  EXPECT_TRUE(sent());
}

TEST(ConsentUnreadable, WarnsAndDrops) {
  FakeApp app;  // no store service registered
  CapturedLog log;
  EXPECT_FALSE(sentry::filter_event_by_consent(app, {{"event_id", "e1"}}));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].message, "🔍 SENTRY - Checking user preferences for event sending");
  EXPECT_EQ(lines[1].level, spdlog::level::warn);
  EXPECT_EQ(lines[1].message,
            "⚠️ SENTRY - Error checking preferences: Impossible d'accéder au store: the "
            "key-value store service is not available");
  EXPECT_EQ(lines[2].level, spdlog::level::debug);
  EXPECT_EQ(lines[2].message, "🔒 SENTRY - For safety, ignoring event");
}

// ---- Start ----------------------------------------------------------------------------------

TEST(Start, LogsItsTwoLinesWhateverTheDsn) {
  struct Row {
    const char* dsn;
    bool client;
    bool warning;
  } rows[] = {
      {"", false, false},
      {"https://host/1", false, true},
      {"http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1", true, false},
  };
  TempDir folder;
  auto registry = std::make_shared<StoreRegistry>(folder.path());
  FakeApp app;
  app.managed.manage(registry);
  ASSERT_TRUE(registry->open("configuration.json").ok());
  registry->find("configuration.json")->set("userAcceptedErrorReporting", true);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dsn);
    CapturedLog log;
    sentry::Settings settings;
    settings.dsn = row.dsn;
    settings.install_handlers = false;
    sentry::init_sentry(app, settings);
    auto info = log.lines();
    std::vector<std::string> infos, warnings;
    for (const auto& line : info) {
      EXPECT_EQ(line.target, logging::kSentry);
      if (line.level == spdlog::level::info) infos.push_back(line.message);
      if (line.level == spdlog::level::warn) warnings.push_back(line.message);
    }
    EXPECT_EQ(infos, (std::vector<std::string>{
                         "📊 SENTRY - Initializing error reporting system",
                         "✅ SENTRY - System initialized with preference checking",
                     }));
    EXPECT_EQ(warnings.size(), row.warning ? 1u : 0u);
    if (row.warning) {
      EXPECT_EQ(warnings[0].rfind("⚠️ SENTRY - Invalid DSN, error reporting disabled: ", 0),
                0u);
    }
    EXPECT_EQ(sentry::capture_event(sentry::base_event(std::chrono::system_clock::now())),
              row.client);
    sentry::shutdown_sentry();
    EXPECT_FALSE(sentry::capture_event(sentry::base_event(std::chrono::system_clock::now())));
  }
}

}  // namespace
