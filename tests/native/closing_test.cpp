/*
 * Checks the wait for native work at closing and the reading of the pages' closing answers. Work
 * is wrapped by WorkTracker and posted to a thread pool; finish_native_work then waits until none
 * is counted, or gives up once the bound passes without progress. Promises hold tasks in place, so
 * the tests choose when work may end.
 */
#include "shell/closing.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "commands/file_operations/atomic_write.hpp"
#include "fakes/fake_app.hpp"

namespace {

namespace fs = std::filesystem;
using vintrel_lib::commands::file_operations::atomic_write;
using vintrel_lib::commands::file_operations::WriteQueue;
using vintrel_lib::shell::finish_native_work;
using vintrel_lib::shell::PageOutcome;
using vintrel_lib::shell::read_page_outcome;
using vintrel_lib::shell::WorkTracker;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

// Short enough for a test, long against the looks the wait takes in between.
constexpr milliseconds kBound{300};
// A progress count that never moves, so a running task looks like a standstill to the wait.
const auto still = [] { return std::uint64_t{0}; };

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ClosingTest : public testing::Test {
 protected:
  ClosingTest() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "vintrel-close-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    document_ = (dir_ / "plan.vrl").string();
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // a test begins.
    std::ofstream(document_) << "old";
  }
  ~ClosingTest() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string document_;
  vintrel_test::LogCapture log_{vintrel_lib::shell::logging::kApp};
};

TEST_F(ClosingTest, WaitsForTheDocumentsWriteStillRunning) {
  // The write starts, then waits for the test before it touches the disk.
  std::promise<void> started;
  std::promise<void> go_on;
  // The write function signals once and then blocks. A promise can be set just once, so this queue
  // can take a single write.
  WriteQueue queue(
      [&, go = go_on.get_future().share()](const std::string& path, const std::string& content) {
        started.set_value();
        go.wait();
        return atomic_write(path, content);
      });
  asio::thread_pool workers(2);
  WorkTracker work;
  asio::post(workers, work.track([&] { queue.submit(1, document_, "new", [](const auto&) {}); }));
  // Without this wait the bound could run out before the write had begun, and the test would not
  // show a write under way.
  started.get_future().wait();

  // Giving up returns false and cancels nothing: the file is still old here and becomes new once
  // the write is let go.
  EXPECT_FALSE(finish_native_work(work, still, Clock::now(), kBound));
  EXPECT_EQ(log_.lines(),
            Lines{"WARN ⚠️ APP - Closing cut short after 0.3 s without progress: 1 "
                  "native task(s) still running"});
  EXPECT_EQ(read_file(document_), "old");

  go_on.set_value();
  EXPECT_TRUE(finish_native_work(work, still, Clock::now(), std::chrono::seconds(30)));
  EXPECT_EQ(read_file(document_), "new");
  EXPECT_EQ(log_.lines().size(), 1u);
  // work is destroyed before workers, so the threads are joined while it still exists.
  workers.join();
}

TEST_F(ClosingTest, CountsWorkFromItsHandingOverUntilItHasRun) {
  asio::thread_pool workers(1);
  WorkTracker work;
  std::promise<void> go_on;
  asio::post(workers, work.track([go = go_on.get_future().share()] { go.wait(); }));
  // Queued behind the first on the one worker: not begun, yet counted.
  bool ran = false;
  asio::post(workers, work.track([&] { ran = true; }));
  // One task is blocked and one is queued, so the count of 2 shows that track counts when it wraps
  // the task, not when the task starts.
  EXPECT_EQ(work.running(), 2u);
  go_on.set_value();
  EXPECT_TRUE(finish_native_work(work, still, Clock::now(), std::chrono::seconds(30)));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log_.lines().empty());
  workers.join();
}

TEST_F(ClosingTest, EndsAtOnceWithNothingRunning) {
  WorkTracker work;
  // The start lies a whole bound in the past, so no time is left. The result is still true with no
  // warning, as nothing is running.
  EXPECT_TRUE(finish_native_work(work, still, Clock::now() - kBound, kBound));
  EXPECT_TRUE(log_.lines().empty());
}

// The bound is on a pause in progress, not on the length of the work.
TEST_F(ClosingTest, WaitsForWorkThatKeepsMovingLongAfterTheBound) {
  asio::thread_pool workers(1);
  WorkTracker work;
  std::atomic<std::uint64_t> steps{0};
  asio::post(workers, work.track([&] {
    // Twelve steps of 75 ms take about 900 ms, three times the 300 ms bound, while each pause is a
    // quarter of it. A bound on the total time would end the wait early.
    for (int i = 0; i < 12; ++i) {
      std::this_thread::sleep_for(kBound / 4);
      ++steps;
    }
  }));
  const auto began = Clock::now();
  EXPECT_TRUE(finish_native_work(
      work, [&] { return steps.load(); }, began, kBound));
  EXPECT_GE(Clock::now() - began, 2 * kBound);
  EXPECT_EQ(steps.load(), 12u);
  EXPECT_TRUE(log_.lines().empty());
  workers.join();
}

TEST(PageOutcomeTest, ReadsThePagesAnswersAsOne) {
  using Kind = PageOutcome::Kind;
  // Entries that are null, of another type or of an unknown outcome are passed over. Where answers
  // differ, discarded wins over saved and kept over unsaved, and the reason comes from the winning
  // answer, so kept drops the "x". The raw strings need the delimiter j because "(os error 28)"
  // followed by a quote would end a plain one.
  const std::vector<std::tuple<std::string, Kind, std::string>> cases = {
      {R"j([{"outcome":"saved"}])j", Kind::saved, ""},
      {R"j([null,{"outcome":"saved"}])j", Kind::saved, ""},
      {R"j([{"outcome":"unsaved","reason":"No space left on device (os error 28)"}])j",
       Kind::unsaved, "No space left on device (os error 28)"},
      {R"j([{"outcome":"discarded","reason":"disk full"},{"outcome":"saved"}])j", Kind::discarded,
       "disk full"},
      {R"j([{"outcome":"unsaved","reason":"x"},{"outcome":"kept"}])j", Kind::kept, ""},
      {R"j([])j", Kind::none, ""},
      {R"j([7,"saved",{"outcome":"later"}])j", Kind::none, ""},
      {"not json", Kind::none, ""},
      {"", Kind::none, ""},
  };
  for (const auto& [answers, kind, reason] : cases) {
    const auto outcome = read_page_outcome(answers);
    EXPECT_EQ(outcome.kind, kind) << answers;
    EXPECT_EQ(outcome.reason, reason) << answers;
  }
}

}  // namespace
