/*
 * Pins the texts the updater reads and writes: publish dates and manifests on the way in, update
 * details and download events as JSON on the way out. Most tests run a table of inputs against
 * exact results, so a change of key order, spacing or wording shows up as a failure. The reporter
 * tests drive a fake app through chunks and a finish, then compare the emitted events and the
 * captured log separately, since a chunk can produce an event without a log line.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/semver.hpp"
#include "commands/updater/download_reporter.hpp"
#include "commands/updater/update_wire.hpp"
#include "fakes/fake_app.hpp"
#include "shell/logging.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/publish_date.hpp"

namespace {

using namespace vintrel_lib;
using commands::updater::DownloadFinished;
using commands::updater::DownloadProgress;
using commands::updater::DownloadReporter;
using commands::updater::DownloadStarted;
using commands::updater::UpdateInfo;
using shell::updater::date_text;
using shell::updater::parse_manifest;
using shell::updater::parse_rfc3339;
using vintrel_test::FakeAppHandle;
using vintrel_test::LogCapture;

// The time stays in the offset it was given in and is not converted to UTC. The fraction loses its
// trailing zeros but keeps at least one digit, and a tenth digit is dropped; the offset gains
// seconds. So 09:05:30.250+02:00 becomes 9:05:30.25 +02:00:00. An offset of -00:00 is written with
// a plus, while -00:30 must keep its minus although its hour is zero. Second 60 and lower-case t
// and z are accepted.
TEST(PublishDate, IsWrittenWithItsOwnOffsetAndAnUnpaddedHour) {
  const struct {
    const char* manifest;
    const char* date;
  } cases[] = {
      {"2025-07-01T12:00:00Z", "2025-07-01 12:00:00.0 +00:00:00"},
      {"2025-07-01T09:05:30.250+02:00", "2025-07-01 9:05:30.25 +02:00:00"},
      {"2025-12-31T23:59:59.12345-05:30", "2025-12-31 23:59:59.12345 -05:30:00"},
      {"2025-07-01T00:00:00.000Z", "2025-07-01 0:00:00.0 +00:00:00"},
      {"2025-07-01T12:00:00.123456789+01:00", "2025-07-01 12:00:00.123456789 +01:00:00"},
      {"2025-07-01T12:00:00.1234567891Z", "2025-07-01 12:00:00.123456789 +00:00:00"},
      {"2025-07-01t12:00:00z", "2025-07-01 12:00:00.0 +00:00:00"},
      {"2025-07-01T12:00:00-00:00", "2025-07-01 12:00:00.0 +00:00:00"},
      {"2025-07-01T12:00:00-00:30", "2025-07-01 12:00:00.0 -00:30:00"},
      {"0001-01-01T00:00:00+23:59", "0001-01-01 0:00:00.0 +23:59:00"},
      {"2024-02-29T12:00:00Z", "2024-02-29 12:00:00.0 +00:00:00"},
      {"2016-12-31T23:59:60Z", "2016-12-31 23:59:60.0 +00:00:00"},
  };
  // The parse is asserted before its value is used, so a refused date ends the test with its error
  // text.
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.manifest);
    ASSERT_TRUE(parsed.ok()) << c.manifest << ": " << parsed.error();
    EXPECT_EQ(date_text(parsed.value()), c.date) << c.manifest;
  }
}

// The complete text must match: blanks at either end, a missing offset, missing seconds or an
// offset without its colon are refused. Days are checked against the month and year, so 2025-02-29
// fails here while 2024-02-29 passes in the test above.
TEST(PublishDate, RefusesWhatIsNotRfc3339) {
  const char* cases[] = {
      "",
      "2025-07-01",
      "2025-07-01T12:00:00",
      "2025-07-01 12:00:00Z",
      "2025-07-01T12:00Z",
      "2025-7-01T12:00:00Z",
      "2025-13-01T12:00:00Z",
      "2025-00-01T12:00:00Z",
      "2025-02-29T12:00:00Z",
      "2025-04-31T12:00:00Z",
      "2025-07-01T24:00:00Z",
      "2025-07-01T12:60:00Z",
      "2025-07-01T12:00:00.Z",
      "2025-07-01T12:00:00+2:00",
      "2025-07-01T12:00:00+0200",
      "2025-07-01T12:00:00+24:00",
      "2025-07-01T12:00:00Z ",
      " 2025-07-01T12:00:00Z",
      "July 1, 2025",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_rfc3339(text).ok()) << '"' << text << '"';
}

// With a platforms object the url and signature come from the entry for the target, not from its
// neighbours, and unknown members such as extra are ignored.
TEST(Manifest, ReadsThePlatformEntryOrTheTopLevelBundle) {
  const auto with_platforms = parse_manifest(R"({
      "version": "0.2.0", "notes": "Fixes", "pub_date": "2025-07-01T12:00:00Z",
      "platforms": {
        "darwin-universal": {"url": "https://h/mac.tar.gz", "signature": "mac"},
        "linux-x86_64": {"url": "https://h/linux.tar.gz", "signature": "linux"}},
      "extra": 1})",
                                             "linux-x86_64");
  ASSERT_TRUE(with_platforms.ok()) << with_platforms.error();
  EXPECT_EQ(base::to_string(with_platforms.value().version), "0.2.0");
  EXPECT_EQ(with_platforms.value().notes, "Fixes");
  ASSERT_TRUE(with_platforms.value().pub_date.has_value());
  EXPECT_EQ(with_platforms.value().url, "https://h/linux.tar.gz");
  EXPECT_EQ(with_platforms.value().signature, "linux");

  // Without platforms the top-level url and signature are taken whatever the target is called. A
  // null notes counts as absent, just like the pub_date that is left out.
  const auto top_level = parse_manifest(
      R"({"version": "1.0.0", "notes": null, "url": "https://h/b.tar.gz", "signature": "s"})",
      "anything");
  ASSERT_TRUE(top_level.ok()) << top_level.error();
  EXPECT_FALSE(top_level.value().notes.has_value());
  EXPECT_FALSE(top_level.value().pub_date.has_value());
  EXPECT_EQ(top_level.value().url, "https://h/b.tar.gz");
}

// A platforms object without the wanted target is an error even when a top-level url and signature
// are present; there is no falling back to them. Optional members are still checked when given: a
// pub_date that is a number or lacks its time fails the complete manifest. The version needs three
// numbers and no leading v.
TEST(Manifest, FailsOnEveryMissingOrMalformedPart) {
  const struct {
    const char* json;
    const char* error_part;
  } cases[] = {
      {"", "not valid JSON"},
      {"{\"version\":", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"url":"https://h/b","signature":"s"})", "no version"},
      {R"({"version":2,"url":"https://h/b","signature":"s"})", "version is not a text"},
      {R"({"version":"v0.2.0","url":"https://h/b","signature":"s"})", "version is not valid"},
      {R"({"version":"0.2","url":"https://h/b","signature":"s"})", "version is not valid"},
      {R"({"version":"0.2.0","notes":["x"],"url":"https://h/b","signature":"s"})",
       "notes is not a text"},
      {R"({"version":"0.2.0","pub_date":"2025-07-01","url":"https://h/b","signature":"s"})",
       "pub_date is not valid"},
      {R"({"version":"0.2.0","pub_date":1751371200,"url":"https://h/b","signature":"s"})",
       "pub_date is not a text"},
      {R"({"version":"0.2.0","signature":"s"})", "no url"},
      {R"({"version":"0.2.0","url":"https://h/b"})", "no signature"},
      {R"({"version":"0.2.0","platforms":[]})", "platforms is not an object"},
      {R"({"version":"0.2.0","platforms":{"darwin-universal":{"url":"u","signature":"s"}},
           "url":"https://h/b","signature":"s"})",
       "no entry for the target 'linux-x86_64'"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":"https://h/b"}})", "is not an object"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "no url for the target 'linux-x86_64'"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/b"}}})",
       "no signature for the target 'linux-x86_64'"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":7,"signature":"s"}}})",
       "url is not a text"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_manifest(c.json, "linux-x86_64");
    ASSERT_FALSE(parsed.ok()) << c.json;
    // Only a part of the message is compared, so the words around it may change; the complete
    // message is printed when the part is not found.
    EXPECT_NE(parsed.error().find(c.error_part), std::string::npos)
        << c.json << " gave: " << parsed.error();
  }
}

// Versions compare by semantic version precedence against 0.1.39. Build metadata does not count,
// so 0.1.39+build.7 is equal and no update. A pre-release sorts just below its own release:
// 0.1.39-rc.1 is older than the running version, but 0.1.40-beta.1 is newer because 40 already
// exceeds 39.
TEST(Manifest, CountsOnlyAStrictlyHigherVersionAsAnUpdate) {
  const struct {
    const char* release;
    bool newer;
  } cases[] = {
      {"0.1.40", true},          {"0.2.0", true},         {"1.0.0", true},
      {"0.1.39", false},         {"0.1.38", false},       {"0.0.99", false},
      {"0.1.39+build.7", false}, {"0.1.40-beta.1", true}, {"0.1.39-rc.1", false},
  };
  const auto running = base::parse_version("0.1.39").value();
  for (const auto& c : cases) {
    const auto release = base::parse_version(c.release);
    ASSERT_TRUE(release.ok()) << c.release;
    EXPECT_EQ(shell::updater::is_newer(release.value(), running), c.newer) << c.release;
  }
}

// The JSON is compared as text, which makes the key order part of the check. An absent date or
// body stays in the object as null instead of being dropped, and a default UpdateInfo has an empty
// version and is not available. Quotes and line breaks are escaped, while accented letters are
// written as they are.
TEST(UpdateInfoWire, KeepsItsKeyOrderAndWritesAbsentValuesAsNull) {
  const struct {
    UpdateInfo info;
    const char* wire;
  } cases[] = {
      {{}, R"({"version":"","date":null,"body":null,"available":false})"},
      {{"0.2.0", "2025-07-01 12:00:00.0 +00:00:00", "Fixes", true},
       R"({"version":"0.2.0","date":"2025-07-01 12:00:00.0 +00:00:00","body":"Fixes","available":true})"},
      {{"0.2.0", std::nullopt, std::nullopt, true},
       R"({"version":"0.2.0","date":null,"body":null,"available":true})"},
      {{"0.2.0", std::nullopt, "Say \"hi\"\n\u00e9t\u00e9", true},
       "{\"version\":\"0.2.0\",\"date\":null,\"body\":\"Say \\\"hi\\\"\\n\u00e9t\u00e9\","
       "\"available\":true}"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::to_json_text(to_json(c.info)), c.wire);
}

// A download of unknown size still has the content_length key, with null as its value. Finished
// has no data member at all, unlike the other two kinds.
TEST(DownloadEventWire, HasTheFourPayloadTexts) {
  using commands::updater::UpdateDownloadEvent;
  const struct {
    UpdateDownloadEvent event;
    const char* wire;
  } cases[] = {
      {DownloadStarted{12345}, R"({"event":"Started","data":{"content_length":12345}})"},
      {DownloadStarted{std::nullopt}, R"({"event":"Started","data":{"content_length":null}})"},
      {DownloadProgress{8192}, R"({"event":"Progress","data":{"chunk_length":8192}})"},
      {DownloadFinished{}, R"({"event":"Finished"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::to_json_text(to_json(c.event)), c.wire);
}

// Turns the emitted events into their JSON texts in order of emission, checking each event's name
// on the way. The check is an EXPECT because a fatal ASSERT needs a function that returns void.
std::vector<std::string> wire_of(const FakeAppHandle& app) {
  std::vector<std::string> texts;
  for (const auto& event : app.events()) {
    EXPECT_EQ(event.name, "update-download-event");
    texts.push_back(base::to_json_text(event.payload));
  }
  return texts;
}

// The rows fit one rule: a chunk is logged when its length modulo 10000 is below 1000. So 10240
// leaves 240 and is logged, while 11000 leaves 1000 and is not. The length is that of the single
// chunk, not a running total: after the first byte a total would make 999 into 1000, yet 999 is
// expected in the log.
TEST(DownloadReporter, LogsProgressOnlyForChunksJustAboveATenThousandStep) {
  const struct {
    std::uint64_t length;
    bool logged;
  } cases[] = {
      {999, true},   {10240, true}, {20000, true},  {0, true},     {10999, true},
      {1000, false}, {8192, false}, {65536, false}, {9999, false}, {11000, false},
  };
  for (const auto& c : cases) {
    FakeAppHandle app(1);
    DownloadReporter reporter(app);
    reporter.on_chunk(1, 1);  // the first chunk is the one that starts
    // Capturing begins after the first chunk, which keeps the start line and that chunk's own
    // progress line out of the comparison.
    LogCapture log(shell::logging::kUpdater);

    reporter.on_chunk(c.length, 1);

    const std::vector<std::string> expected =
        c.logged ? std::vector<std::string>{"DEBUG 📊 UPDATER - Progress: +" +
                                            std::to_string(c.length) + " bytes"}
                 : std::vector<std::string>{};
    EXPECT_EQ(log.lines(), expected) << c.length;
    // The three events are Started and Progress from the first chunk and Progress from the second.
    // The last is emitted whether or not the chunk is logged.
    ASSERT_EQ(app.events().size(), 3u) << c.length;
    EXPECT_EQ(wire_of(app).back(),
              R"({"event":"Progress","data":{"chunk_length":)" + std::to_string(c.length) + "}}");
  }
}

// The first chunk produces both Started and its own Progress, so no bytes go unreported. The total
// is only passed on: a missing one becomes null in the event and None in the log.
TEST(DownloadReporter, StartsOnceBeforeTheFirstProgressAndFinishesLast) {
  const struct {
    std::optional<std::uint64_t> total;
    const char* size;
    const char* started;
  } cases[] = {
      {30000, "Some(30000)", R"({"event":"Started","data":{"content_length":30000}})"},
      {std::nullopt, "None", R"({"event":"Started","data":{"content_length":null}})"},
  };
  for (const auto& c : cases) {
    FakeAppHandle app(1);
    LogCapture log(shell::logging::kUpdater);
    DownloadReporter reporter(app);

    reporter.on_chunk(16384, c.total);
    reporter.on_chunk(13616, c.total);
    reporter.on_finish();

    EXPECT_EQ(wire_of(app), (std::vector<std::string>{
                                c.started,
                                R"({"event":"Progress","data":{"chunk_length":16384}})",
                                R"({"event":"Progress","data":{"chunk_length":13616}})",
                                R"({"event":"Finished"})",
                            }));
    // No progress lines are expected, as 16384 and 13616 leave 6384 and 3616 after division by
    // 10000.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  std::string("DEBUG 📡 UPDATER - Download started (size: ") + c.size + ")",
                  "INFO ✅ UPDATER - Download finished",
              }));
  }
}

// A failed emission is logged and does not stop the reporter. Started is not tried again on the
// second chunk, so the download counts as started even though that event failed.
TEST(DownloadReporter, LogsAFailedEmissionAndGoesOn) {
  FakeAppHandle app(1);
  app.fail_emits_with("no window");
  LogCapture log(shell::logging::kUpdater);
  DownloadReporter reporter(app);

  reporter.on_chunk(20000, std::nullopt);
  reporter.on_chunk(5, std::nullopt);
  reporter.on_finish();

  // Each step writes its own line before it tries to emit, which is why every error follows the
  // line it belongs to. Both chunk lengths, 20000 and 5, are ones that get a progress line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "DEBUG 📡 UPDATER - Download started (size: None)",
                             "ERROR ❌ UPDATER - Error emitting Started event: no window",
                             "DEBUG 📊 UPDATER - Progress: +20000 bytes",
                             "ERROR ❌ UPDATER - Error emitting Progress event: no window",
                             "DEBUG 📊 UPDATER - Progress: +5 bytes",
                             "ERROR ❌ UPDATER - Error emitting Progress event: no window",
                             "INFO ✅ UPDATER - Download finished",
                             "ERROR ❌ UPDATER - Error emitting Finished event: no window",
                         }));
}

}  // namespace
