/*
 * Runs setup_application on a fake application and checks three results side by side: the log
 * lines in order, the startup file slot in the shared state, and the events sent to the page. The
 * fixture gives the application its state before each test, so setup writes to the same object the
 * assertions read. What differs between the tests is the command line, which decides whether a
 * document is stored and announced or setup just logs its phases.
 */
#include <gtest/gtest.h>

#include "app/setup.hpp"
#include "fakes/startup_fakes.hpp"
#include "shell/logging.hpp"
#include "types/app_state.hpp"

namespace {

namespace logging = vintrel_lib::shell::logging;
using vintrel_lib::app::setup_application;
using vintrel_lib::types::AppState;
using vintrel_test::CapturedLog;
using vintrel_test::FakeApp;

class Setup : public ::testing::Test {
 protected:
  void SetUp() override { app_.managed.manage(state_); }

  // Reads the slot under the state's own mutex and returns a copy, so the caller compares the
  // value without holding the lock.
  std::optional<std::string> startup_file() {
    std::lock_guard lock(state_->mutex);
    return state_->startup_file;
  }

  FakeApp app_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  CapturedLog log_;
};

TEST_F(Setup, WithoutDocumentsLogsThePhasesOnly) {
  // No argument counts as a document: one is the program, one a flag, and one has another ending.
  // So no processing line appears.
  EXPECT_TRUE(setup_application(app_, {"/usr/bin/vintrel", "--automation", "notes.txt"}).ok());
  // Error reporting starts between the first line and the phase lines.
  EXPECT_EQ(log_.messages(), (std::vector<std::string>{
                                 "Setup",
                                 "📊 SENTRY - Initializing error reporting system",
                                 "🔕 SENTRY - No DSN in this build: error events are not sent",
                                 "✅ SENTRY - System initialized with preference checking",
                                 "🚀 APP - Application setup phase",
                                 "🍎 APP - macOS configuration",
                                 "🏁 APP - Setup completed successfully",
                             }));
  for (const auto& line : log_.lines()) {
    if (line.target != logging::kApp) continue;
    EXPECT_EQ(line.level, spdlog::level::info);
  }
  EXPECT_FALSE(startup_file());
  EXPECT_TRUE(app_.emitted.empty());
}

TEST_F(Setup, HandsTheCommandLineDocumentsOver) {
  // Only /docs/a.vrl counts, which gives the "1 file(s)" below: the ending is compared with its
  // case, so b.VRL is passed over like the flag and the text file.
  EXPECT_TRUE(
      setup_application(app_, {"vintrel", "-psn_0_123", "/docs/a.vrl", "/docs/b.VRL", "notes.txt"})
          .ok());
  auto app_lines = log_.messages(logging::kApp);
  EXPECT_EQ(app_lines, (std::vector<std::string>{
                           "Setup",
                           "🚀 APP - Application setup phase",
                           "🍎 APP - macOS configuration",
                           "📂 APP - Processing 1 file(s) from CLI on macOS",
                           "🏁 APP - Setup completed successfully",
                       }));
  // The hand-over happens between the processing line and the closing line.
  auto all = log_.messages();
  auto processing = std::find(all.begin(), all.end(), app_lines[3]);
  ASSERT_NE(processing, all.end());
  EXPECT_EQ(*(processing + 1), "🎯 FILE_HANDLER - Processing 1 file(s)");
  EXPECT_EQ(*(all.end() - 2), "✅ FILE_HANDLER - Event emitted successfully");
  EXPECT_EQ(all.back(), "🏁 APP - Setup completed successfully");

  EXPECT_EQ(startup_file(), "/docs/a.vrl");
  ASSERT_EQ(app_.emitted.size(), 1u);
  EXPECT_EQ(app_.emitted[0].event, "file-opened");
  EXPECT_EQ(app_.emitted[0].payload, "/docs/a.vrl");
  // The page fetches it from the slot; a kept copy of the event would open it a second time.
  EXPECT_FALSE(app_.emitted[0].kept_until_heard);
}

TEST_F(Setup, RelativeDocumentIsStoredAbsolute) {
  EXPECT_TRUE(setup_application(app_, {"vintrel", "notes/plan.vrl"}).ok());
  // The relative path is joined to the current folder of the test process: run in /work, the slot
  // holds /work/notes/plan.vrl.
  EXPECT_EQ(startup_file(), (std::filesystem::current_path() / "notes/plan.vrl").string());
}

TEST_F(Setup, BareEndingIsCountedButOpensNothing) {
  // The bare ending passes the count on the command line, but the file handler finds no document
  // in it. Setup still succeeds, with the slot empty and no event.
  EXPECT_TRUE(setup_application(app_, {"vintrel", ".vrl"}).ok());
  auto all = log_.messages();
  EXPECT_NE(std::find(all.begin(), all.end(), "📂 APP - Processing 1 file(s) from CLI on macOS"),
            all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "❌ FILE_HANDLER - No .vrl file found in the list"),
            all.end());
  EXPECT_EQ(all.back(), "🏁 APP - Setup completed successfully");
  EXPECT_FALSE(startup_file());
  EXPECT_TRUE(app_.emitted.empty());
}

}  // namespace
