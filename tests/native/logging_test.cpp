/*
 * Checks the log's line format, its files and its text escaping. The formatter test builds spdlog
 * messages with fixed times and formats them in memory. The file tests start logging into a
 * temporary folder, write through named loggers, stop logging and only then read the files back.
 * Logging is shared state, so the fixture stops it after each test. Two tables at the end cover
 * the quoted notation and the escaping that keeps an entry on one line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "fakes/startup_fakes.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace {

namespace logging = vintrel_lib::shell::logging;
using vintrel_test::TempDir;

// Returns empty text when the file cannot be opened, so a missing file and an empty one look the
// same to the callers.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the content is on disk before the
// next step. The parent folder must already exist.
void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The spdlog buffer has no terminating NUL, so the text is copied by its size.
std::string format(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t buffer;
  logging::make_line_formatter()->format(msg, buffer);
  return std::string(buffer.data(), buffer.size());
}

// Local time that is not UTC, so a formatter using local time shows.
class TokyoTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied at once because setenv may invalidate the pointer that getenv returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "Asia/Tokyo", 1);
    // The C library is told to read TZ again; without this a local time conversion could keep the
    // former zone.
    tzset();
  }
  void TearDown() override {
    // An empty optional means TZ was not set at all, which is restored by unsetting it rather than
    // by setting an empty value.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(TokyoTime, LineCarriesUtcDateTimeTargetAndLevelName) {
  using namespace std::chrono;
  // Tokyo is nine hours ahead, so a local time would print 18:05:07 here. The one-digit month,
  // hour, minute and second also show that fields are padded with zeros.
  auto at = sys_days{2025y / March / 14} + 9h + 5min + 7s;
  // Critical has no name of its own and is written as ERROR, and warn is WARN rather than spdlog's
  // "warning".
  struct Case {
    spdlog::level::level_enum level;
    const char* name;
  } cases[] = {{spdlog::level::err, "ERROR"},   {spdlog::level::warn, "WARN"},
               {spdlog::level::info, "INFO"},   {spdlog::level::debug, "DEBUG"},
               {spdlog::level::trace, "TRACE"}, {spdlog::level::critical, "ERROR"}};
  for (const auto& c : cases) {
    spdlog::details::log_msg msg(at, {}, logging::kApp, c.level, "🚀 APP - Application setup phase");
    EXPECT_EQ(format(msg), std::string("[2025-03-14][09:05:07][vintrel_lib::app][") + c.name +
                               "] 🚀 APP - Application setup phase\n");
  }
  // Just before midnight UTC is already the next day in Tokyo.
  spdlog::details::log_msg late(sys_days{2024y / December / 31} + 23h + 59min + 59s, {},
                                logging::kSentry, spdlog::level::info, "Setup");
  EXPECT_EQ(format(late), "[2024-12-31][23:59:59][vintrel_lib::sentry][INFO] Setup\n");
}

class LogFiles : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, and after tests that have stopped logging themselves, so
  // stopping twice has to be harmless.
  void TearDown() override { logging::stop_logging(); }

  logging::LogSettings settings(std::filesystem::path folder) {
    logging::LogSettings s;
    s.folder = std::move(folder);
    s.product_name = "Vintrel";
    s.to_stdout = false;
    return s;
  }

  TempDir dir_;
};

TEST_F(LogFiles, SizeRuleAtStartup) {
  // The limit is inclusive: a file of 40000 bytes is appended to, while one of 40001 bytes starts
  // again from nothing.
  struct Case {
    const char* name;
    // No value means the file is never created, whereas 0 creates an empty one.
    std::optional<std::size_t> existing;  // bytes already in each file
    bool kept;
  } cases[] = {
      {"missing", std::nullopt, false},
      {"exactly the limit", 40000, true},
      {"one byte over", 40001, false},
      {"empty", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string old_content(c.existing.value_or(0), 'x');
    for (const char* file : {"Vintrel.log", "logs.log"}) {
      if (c.existing) write_file(dir.path() / file, old_content);
    }
    ASSERT_TRUE(logging::init_logging(settings(dir.path())).ok());
    logging::get(logging::kApp)->info("🚀 APP - Application setup phase");
    logging::stop_logging();

    for (const char* file : {"Vintrel.log", "logs.log"}) {
      auto content = read_file(dir.path() / file);
      std::string expected_start = c.kept ? old_content : "";
      // Must stop the case here when the content is too short, since substr throws if its start
      // lies past the end.
      ASSERT_GE(content.size(), expected_start.size()) << file;
      EXPECT_EQ(content.substr(0, expected_start.size()), expected_start) << file;
      auto line = content.substr(expected_start.size());
      // The match has to cover all that remains, so exactly one new line is accepted. In the 40001
      // case nothing is cut off first, so old bytes left in the file would make it fail.
      EXPECT_TRUE(std::regex_match(
          line, std::regex(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[vintrel_lib::app\]\[INFO\] )"
                           "🚀 APP - Application setup phase\n")))
          << file << ": " << line;
    }
  }
}

TEST_F(LogFiles, FolderIsCreatedAndEveryLevelReachesEveryOutput) {
  // Neither "state" nor "com.vintrel" exists yet, so the folder has to be created with its
  // parents.
  auto folder = dir_.path() / "state" / "com.vintrel";
  std::vector<std::pair<std::string, spdlog::level::level_enum>> events;
  auto s = settings(folder);
  // The callback holds a reference to the local events, so logging must be stopped before this
  // test's body ends.
  s.on_line = [&](const std::string& line, spdlog::level::level_enum level) {
    events.emplace_back(line, level);
  };
  ASSERT_TRUE(logging::init_logging(s).ok());
  auto log = logging::get(logging::kFileHandler);
  log->trace("t");
  log->error("e");
  logging::stop_logging();
  // The logger is still held after the stop. Writing to it must not crash, and must reach neither
  // the files nor the callback, which is why two events are expected below.
  log->info("after stop");

  for (const char* file : {"Vintrel.log", "logs.log"}) {
    auto content = read_file(folder / file);
    EXPECT_NE(content.find("[vintrel_lib::file_handler][TRACE] t\n"), std::string::npos) << file;
    EXPECT_NE(content.find("[vintrel_lib::file_handler][ERROR] e\n"), std::string::npos) << file;
    EXPECT_EQ(content.find("after stop"), std::string::npos) << file;
  }
  ASSERT_EQ(events.size(), 2u);
  // The callback receives the line without the newline that ends it in the files.
  EXPECT_TRUE(events[0].first.ends_with("[vintrel_lib::file_handler][TRACE] t")) << events[0].first;
  EXPECT_EQ(events[0].second, spdlog::level::trace);
  EXPECT_EQ(events[1].second, spdlog::level::err);
}

TEST_F(LogFiles, FailuresToCreateTheFolderOrOpenAFileAreReported) {
  // A regular file stands where a parent folder is needed, so creation fails whatever rights the
  // user running the tests has.
  write_file(dir_.path() / "plain-file", "x");
  auto under_file = settings(dir_.path() / "plain-file" / "logs");
  auto result = logging::init_logging(under_file);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("log folder"), std::string::npos) << result.error();

  auto folder = dir_.path() / "logs";
  std::filesystem::create_directories(folder / "logs.log");  // a directory where a file belongs
  auto blocked = settings(folder);
  result = logging::init_logging(blocked);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("logs.log"), std::string::npos) << result.error();
}

TEST_F(LogFiles, LinesFromManyThreadsStayWhole) {
  ASSERT_TRUE(logging::init_logging(settings(dir_.path())).ok());
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop changes it while threads are
    // starting. The 300 filler characters make lines long enough for mixed writes to show.
    threads.emplace_back([t] {
      auto log = logging::get(logging::kUpdater);
      for (int i = 0; i < kLines; ++i)
        log->debug("thread {} line {} {}", t, i, std::string(300, 'y'));
    });
  }
  for (auto& thread : threads) thread.join();
  logging::stop_logging();

  std::istringstream content(read_file(dir_.path() / "Vintrel.log"));
  std::regex whole(R"(\[[^\]]+\]\[[^\]]+\]\[vintrel_lib::commands::updater\]\[DEBUG\] )"
                   R"(thread \d+ line \d+ y{300})");
  int count = 0;
  // The count must come to 8 * 200 = 1600. That is over 480000 bytes, far past the 40000 limit, so
  // the size rule must not drop lines while logging runs.
  for (std::string line; std::getline(content, line); ++count) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(DebugNotation, QuotesAndEscapesLikeTheLogReaderExpects) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"/docs/a.vrl", R"("/docs/a.vrl")"},
      {"My List.vrl", R"("My List.vrl")"},
      {"quote\" back\\slash", R"("quote\" back\\slash")"},
      {"it's", R"("it's")"},
      {"tab\tline\ncr\r", R"("tab\tline\ncr\r")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"esc\x1b", R"("esc\u{1b}")"},
      {"été ✓", "\"été ✓\""},
      {"caf\xe9.vrl", R"("caf\xE9.vrl")"},
      {"\xe2\x82", R"("\xE2\x82")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(logging::debug_quoted(c.input), c.expected) << c.input;
  EXPECT_EQ(logging::debug_optional(std::nullopt), "None");
  EXPECT_EQ(logging::debug_optional("vrl"), R"(Some("vrl"))");
}

TEST(LogText, EscapesWhatCouldEndTheLineAndKeepsTheRest) {
  // Unlike the quoted notation, this adds no quotes and leaves backslashes and invalid UTF-8
  // alone. Control bytes, 7f included, become \x and two lowercase digits, so a line feed gives
  // \x0a. The NUL case passes its length, 7, because a plain literal would end at the NUL.
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"Receipt Desk", "Receipt Desk"},
      {"/home/al/My List.vrl", "/home/al/My List.vrl"},
      {"quote\" back\\slash", "quote\" back\\slash"},
      {"été ✓", "été ✓"},
      {"Desk\n[2025-01-01][00:00:00][vintrel_lib::app][INFO] forged",
       "Desk\\x0a[2025-01-01][00:00:00][vintrel_lib::app][INFO] forged"},
      {"cr\rlf\r\n", "cr\\x0dlf\\x0d\\x0a"},
      {"tab\tesc\x1b[31mdel\x7f", "tab\\x09esc\\x1b[31mdel\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"caf\xe9", "caf\xe9"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The input is printed in quoted notation so that control bytes are visible in a failure.
    EXPECT_EQ(logging::log_text(c.input), c.expected) << logging::debug_quoted(c.input);
  }
}

}  // namespace
