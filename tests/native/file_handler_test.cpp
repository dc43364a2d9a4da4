/*
 * Fixes how URLs, paths and command-line arguments turn into the document the application opens,
 * and what is logged on the way. Tables check the single conversions first. The HandOver tests
 * then follow the whole route: URLs become paths, paths without the .vrl extension drop out, the
 * first one left is stored in the shared state, and a file-opened event announces it. Many log
 * texts are compared word for word and in order, so a changed message in the handler needs the
 * same change here.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/startup_fakes.hpp"
#include "file_handler/file_handler.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "types/app_state.hpp"

namespace {

namespace logging = vintrel_lib::shell::logging;
using namespace vintrel_lib::file_handler;
using vintrel_lib::types::AppState;
using vintrel_test::CapturedLog;
using vintrel_test::FakeApp;
using vintrel_test::TempDir;

// A URL counts as local when its host is empty or localhost in any letter case; even the loopback
// address [::1] is turned down. Query and fragment are cut off, and ".." is resolved. Encoded
// slashes and null bytes give no path, since decoding them would change where a name ends. The row
// with a raw null byte passes its length, 18 + 1 + 11 = 30, because a plain literal would stop at
// the null.
TEST(UrlToPath, ConvertsLocalFileUrlsOnly) {
  struct Case {
    std::string url;
    std::optional<std::string> expected;
  } cases[] = {
      {"file:///Users/u/My%20List.vrl", "/Users/u/My List.vrl"},
      {"file://localhost/docs/a.vrl", "/docs/a.vrl"},
      {"file://LOCALHOST/docs/a.vrl", "/docs/a.vrl"},
      {"file://server/docs/a.vrl", std::nullopt},
      {"file://localhost.example.com/docs/a.vrl", std::nullopt},
      {"file://192.168.1.2/docs/a.vrl", std::nullopt},
      {"file://[::1]/docs/a.vrl", std::nullopt},
      {"file:///docs/a.vrl?x=1#part", "/docs/a.vrl"},
      {"file:///docs/%C3%A9t%C3%A9.vrl", "/docs/été.vrl"},
      {"file:///docs/caf%E9.vrl", "/docs/caf\xe9.vrl"},  // decoded to bytes, not text
      {"file:///a/b/../c.vrl", "/a/c.vrl"},
      {"vintrel:///docs/a.vrl", "/docs/a.vrl"},  // the scheme is not examined
      {"file:///", "/"},
      {"file:///docs/", "/docs/"},
      {"mailto:someone@example.com", std::nullopt},
      {"urn:", std::nullopt},
      {"/docs/a.vrl", std::nullopt},  // a path is not a URL
      {"file:///docs/a%00b.vrl", std::nullopt},
      {"file:///docs/a%2Fb.vrl", std::nullopt},
      {std::string("file:///docs/a.vrl\0/etc/passwd", 30), std::nullopt},
      {"file:///docs/100%.vrl", std::nullopt},
  };
  for (const auto& c : cases) {
    // The quoted form keeps unprintable bytes visible in a failure message.
    EXPECT_EQ(url_to_path(c.url), c.expected) << logging::debug_quoted(c.url);
  }
}

TEST(UrlToPath, LogsTheUrlAndTheOutcome) {
  CapturedLog log;
  // The returned paths are ignored here; this test is about the log lines.
  url_to_path("file:///Users/u/My%20List.vrl");
  url_to_path("file://server/a.vrl");
  EXPECT_EQ(log.messages(logging::kFileHandler),
            (std::vector<std::string>{
                "🔗 FILE_HANDLER - URL received: file:///Users/u/My%20List.vrl",
                "✅ FILE_HANDLER - URL converted to path: \"/Users/u/My List.vrl\"",
                "🔗 FILE_HANDLER - URL received: file://server/a.vrl",
                "❌ FILE_HANDLER - Unable to convert URL: file://server/a.vrl",
            }));
  for (const auto& line : log.lines()) EXPECT_EQ(line.level, spdlog::level::debug);
}

// A leading dot starts a name and not an extension, so ".vrl" has none, while "..vrl" has one
// after its second dot. Trailing slashes and a final "/." are ignored. No extension and an empty
// one are different results: "/docs/a" gives nothing, "/docs/a." gives an empty string.
TEST(PathExtension, IsThePartAfterTheLastDotOfTheLastName) {
  struct Case {
    const char* path;
    std::optional<std::string> expected;
  } cases[] = {
      {"/docs/a.vrl", "vrl"},
      {"/docs/A.VRL", "VRL"},
      {"a.tar.vrl", "vrl"},
      {".vrl", std::nullopt},
      {"/docs/.vrl", std::nullopt},
      {"/docs/..vrl", "vrl"},
      {"/docs/a.vrl/", "vrl"},
      {"/docs/a.vrl//", "vrl"},
      {"/docs/a.vrl/.", "vrl"},
      {"/docs/a", std::nullopt},
      {"/docs/a.", ""},
      {"/docs.d/a", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
      {"/docs/..", std::nullopt},
      {".", std::nullopt},
      {"/docs/.vrl/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path_extension(c.path), c.expected) << c.path;
}

TEST(KeepDocumentPaths, KeepsVrlInAnyCaseAndLogsEachDecision) {
  CapturedLog log;
  // A byte that is not valid UTF-8 in a directory name does not prevent a match, but the kept path
  // carries U+FFFD in its place, while the log still shows the byte as \xE9. In "/g.\xffvrl" the
  // byte belongs to the extension, which therefore is not vrl.
  auto kept = keep_document_paths(
      {"/a.vrl", "/b.VRL", "/c.Vrl", "/d.txt", "/.vrl", "/e", "/caf\xe9/f.vrl", "/g.\xffvrl"});
  EXPECT_EQ(kept, (std::vector<std::string>{"/a.vrl", "/b.VRL", "/c.Vrl", "/caf\uFFFD/f.vrl"}));
  EXPECT_EQ(log.messages(logging::kFileHandler),
            (std::vector<std::string>{
                R"(🔍 FILE_HANDLER - "/a.vrl" is .vrl: true)",
                R"(🔍 FILE_HANDLER - "/b.VRL" is .vrl: true)",
                R"(🔍 FILE_HANDLER - "/c.Vrl" is .vrl: true)",
                R"(🔍 FILE_HANDLER - "/d.txt" is .vrl: false)",
                R"(🔍 FILE_HANDLER - "/.vrl" is .vrl: false)",
                R"(🔍 FILE_HANDLER - "/e" is .vrl: false)",
                R"(🔍 FILE_HANDLER - "/caf\xE9/f.vrl" is .vrl: true)",
                R"(🔍 FILE_HANDLER - "/g.\xFFvrl" is .vrl: false)",
            }));
}

// Joins the fake application, the shared state and the log record for tests of the complete
// hand-over. The test and the application refer to the same AppState object, so slot() sees what
// the handler stored.
class HandOver : public ::testing::Test {
 protected:
  // The state has to be registered before a handler runs.
  void SetUp() override { app_.managed.manage(state_); }

  std::optional<std::string> slot() {
    // Takes the state's own mutex, as the tests do when they write the slot directly.
    std::lock_guard lock(state_->mutex);
    return state_->startup_file;
  }

  FakeApp app_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  CapturedLog log_;
};

TEST_F(HandOver, StoresAndAnnouncesTheFirstDocument) {
  TempDir dir;
  auto existing = (dir.path() / "a.vrl").string();
  // One document exists on disk and the other does not, so that both outcomes of the existence
  // check appear in the log.
  std::ofstream(existing) << "[]";
  auto missing = (dir.path() / "b.vrl").string();

  handle_file_associations(app_, {existing, "/docs/notes.txt", missing});

  // Two of the three paths are documents, and the first is the one stored and announced. Existence
  // is logged but does not filter: the missing b.vrl is still counted in "2 .vrl file(s) found".
  EXPECT_EQ(slot(), existing);
  ASSERT_EQ(app_.emitted.size(), 1u);
  EXPECT_EQ(app_.emitted[0].event, "file-opened");
  EXPECT_EQ(app_.emitted[0].payload, existing);

  auto q = [](const std::string& s) { return logging::debug_quoted(s); };
  EXPECT_EQ(log_.messages(logging::kFileHandler),
            (std::vector<std::string>{
                "🎯 FILE_HANDLER - Processing 3 file(s)",
                "📁 FILE_HANDLER - File received: " + q(existing),
                R"(📁 FILE_HANDLER - Extension: Some("vrl"))",
                "📁 FILE_HANDLER - Exists: true",
                R"(📁 FILE_HANDLER - File received: "/docs/notes.txt")",
                R"(📁 FILE_HANDLER - Extension: Some("txt"))",
                "📁 FILE_HANDLER - Exists: false",
                "📁 FILE_HANDLER - File received: " + q(missing),
                R"(📁 FILE_HANDLER - Extension: Some("vrl"))",
                "📁 FILE_HANDLER - Exists: false",
                "🔍 FILE_HANDLER - " + q(existing) + " is .vrl: true",
                R"(🔍 FILE_HANDLER - "/docs/notes.txt" is .vrl: false)",
                "🔍 FILE_HANDLER - " + q(missing) + " is .vrl: true",
                "✅ FILE_HANDLER - 2 .vrl file(s) found",
                "💾 FILE_HANDLER - Storing file: " + existing,
                "📡 FILE_HANDLER - Emitting file-opened event",
                "✅ FILE_HANDLER - Event emitted successfully",
            }));
  auto lines = log_.lines();
  // Index 13 is the line with the number of documents: one opening line, three lines for each of
  // three files, and three decisions come before it.
  EXPECT_EQ(lines[13].level, spdlog::level::info);
  EXPECT_EQ(lines.back().level, spdlog::level::info);
  EXPECT_EQ(lines[0].level, spdlog::level::debug);
}

TEST_F(HandOver, WithoutADocumentNothingChanges) {
  {
    std::lock_guard lock(state_->mutex);
    // A value from an earlier hand-over, to show that a list without documents does not clear it.
    state_->startup_file = "/docs/earlier.vrl";
  }
  // None of these has an extension: the first two are names that begin with a dot, the third has
  // no dot at all.
  handle_file_associations(app_, {".vrl", "/docs/.vrl", "/docs/notes"});
  EXPECT_EQ(slot(), "/docs/earlier.vrl");
  EXPECT_TRUE(app_.emitted.empty());
  auto lines = log_.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, "❌ FILE_HANDLER - No .vrl file found in the list");
  EXPECT_EQ(lines.back().level, spdlog::level::debug);
  EXPECT_EQ(lines[2].message, "📁 FILE_HANDLER - Extension: None")
      << "the bare name has no extension";
}

// The slot holds one path, so the second call overwrites the first, but each call emits its own
// event. The upper-case extension is kept as written.
TEST_F(HandOver, ALaterStoreReplacesTheEarlierOne) {
  handle_file_associations(app_, {"/docs/first.vrl"});
  handle_file_associations(app_, {"/docs/second.VRL"});
  EXPECT_EQ(slot(), "/docs/second.VRL");
  ASSERT_EQ(app_.emitted.size(), 2u);
  EXPECT_EQ(app_.emitted[0].payload, "/docs/first.vrl");
  EXPECT_EQ(app_.emitted[1].payload, "/docs/second.VRL");
}

TEST_F(HandOver, AFailedEmissionIsLoggedAndThePathStays) {
  // The quotes inside the text show that the error is logged in escaped form.
  app_.emit_error = "no \"main\" window";
  handle_file_associations(app_, {"/docs/a.vrl"});
  // The path is in the slot even though the event failed, so a failed announcement does not lose
  // the document.
  EXPECT_EQ(slot(), "/docs/a.vrl");
  auto lines = log_.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, R"(❌ FILE_HANDLER - Error emitting event: "no \"main\" window")");
  EXPECT_EQ(lines.back().level, spdlog::level::err);
}

TEST_F(HandOver, OpenedUrlsGoThroughTheSameHandOver) {
  handle_opened_urls(
      app_, {"file://server/a.vrl", "file:///Users/u/My%20List.VRL", "file:///Users/u/other.vrl"});
  // The server URL is dropped during conversion, which leaves two of three for processing. The
  // first of those is stored, and other.vrl is not announced.
  EXPECT_EQ(slot(), "/Users/u/My List.VRL");
  ASSERT_EQ(app_.emitted.size(), 1u);
  EXPECT_EQ(app_.emitted[0].payload, "/Users/u/My List.VRL");
  auto messages = log_.messages(logging::kFileHandler);
  EXPECT_EQ(messages.front(), "🍎 FILE_HANDLER - Opened event received with 3 URL(s)");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "🎯 FILE_HANDLER - Processing 2 file(s)"),
            messages.end());
}

// When no URL yields a path, the handler ends before the file step, so no "Processing" line
// appears. The messages are taken without a target, which also shows that no other logger wrote
// anything.
TEST_F(HandOver, UrlsThatAllFailStopAfterTheirLastLine) {
  handle_opened_urls(app_, {"file://server/a.vrl", "mailto:x@y"});
  EXPECT_FALSE(slot());
  EXPECT_TRUE(app_.emitted.empty());
  EXPECT_EQ(log_.messages(), (std::vector<std::string>{
                                 "🍎 FILE_HANDLER - Opened event received with 2 URL(s)",
                                 "🔗 FILE_HANDLER - URL received: file://server/a.vrl",
                                 "❌ FILE_HANDLER - Unable to convert URL: file://server/a.vrl",
                                 "🔗 FILE_HANDLER - URL received: mailto:x@y",
                                 "❌ FILE_HANDLER - Unable to convert URL: mailto:x@y",
                             }));
}

}  // namespace

namespace {

// Relative arguments are joined to the given working directory without doubling a slash, and a
// leading "./" disappears. A ".." stays in the path: "../plan.vrl" from "/home/u" gives
// "/home/u/../plan.vrl". With an empty working directory the argument remains relative. Local file
// URLs are converted, and absolute paths ignore the working directory.
TEST(DocumentArgument, BecomesThePathTheRunningInstanceOpens) {
  const struct {
    std::string argument;
    std::string cwd;
    std::string path;
  } cases[] = {
      {"/docs/plan.vrl", "/home/u", "/docs/plan.vrl"},
      {"notes/plan.vrl", "/home/u", "/home/u/notes/plan.vrl"},
      {"./plan.vrl", "/home/u/", "/home/u/plan.vrl"},
      {"../plan.vrl", "/home/u", "/home/u/../plan.vrl"},
      {"plan.vrl", "", "plan.vrl"},
      {"file:///docs/My%20List.vrl", "/home/u", "/docs/My List.vrl"},
      {"file://localhost/docs/a.vrl", "/home/u", "/docs/a.vrl"},
      // Not a local file: handed on as written, and the open fails with its own message.
      {"file://server/docs/a.vrl", "/home/u", "file://server/docs/a.vrl"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vintrel_lib::file_handler::document_path_from_argument(c.argument, c.cwd), c.path)
        << c.argument;
  }
}

}  // namespace
