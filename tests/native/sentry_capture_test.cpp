#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_collector.hpp"
#include "fakes/startup_fakes.hpp"
#include "sentry/sentry.hpp"
#include "shell/logging.hpp"
#include "shell/modules/store/store_registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace sentry = vintrel_lib::sentry;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vintrel_lib::base::Json;
using vintrel_lib::shell::modules::StoreRegistry;
using vintrel_test::FakeApp;
using vintrel_test::FakeCollector;
using vintrel_test::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string home_directory() {
  passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

struct ChildEnd {
  int status = -1;  // -1: killed for running too long
  std::chrono::milliseconds took{};
  std::string error_output;

  bool killed_by(int signal_number) const {
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
  }
};

// A log output that never returns from the consent check's first line, as when the failing
// thread died holding a lock the check needs.
class StuckSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string_view text(msg.payload.data(), msg.payload.size());
    if (text.find("Checking user preferences") == std::string_view::npos) return;
    for (;;) std::this_thread::sleep_for(1h);
  }
  void flush_() override {}
};

class Reporting : public testing::Test {
 protected:
  Reporting() { fs::create_directories(data_); }
  ~Reporting() override { sentry::shutdown_sentry(); }

  void consent(bool given) {
    std::ofstream(data_ / "configuration.json")
        << Json{{"userAcceptedErrorReporting", {{"value", given}}}}.dump();
    if (registry_) registry_->find("configuration.json")->reload();
  }

  sentry::Settings settings(bool handlers) const {
    sentry::Settings settings;
    settings.dsn = collector_.dsn();
    settings.crash_folder = crashes_;
    settings.install_handlers = handlers;
    return settings;
  }

  // Starts reporting in this process as the application does, without taking over its crash
  // handlers.
  void start() {
    registry_ = std::make_shared<StoreRegistry>(data_);
    ASSERT_TRUE(registry_->open("configuration.json").ok());
    app_.managed.manage(registry_);
    sentry::init_sentry(app_, settings(false));
  }

  // Runs a start of the application in a child process, then `before` with the child's stores
  // and `crash` there; the child never returns into the test.
  ChildEnd run_child(
      const std::function<void()>& crash,
      const std::function<void(StoreRegistry&)>& before = [](StoreRegistry&) {}) {
    fs::path error_file = root_.path() / "child-stderr";
    std::fflush(nullptr);
    auto started = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ::dup2(fd, STDERR_FILENO);
      auto registry = std::make_shared<StoreRegistry>(data_);
      FakeApp app;
      app.managed.manage(registry);
      sentry::init_sentry(app, settings(true));
      before(*registry);
      crash();
      ::_exit(0);
    }
    ChildEnd end;
    int status = 0;
    for (;;) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        end.status = status;
        break;
      }
      if (Clock::now() - started > 10s) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    end.error_output = read_file(error_file);
    return end;
  }

  std::vector<fs::path> files_in(const fs::path& folder) const {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      files.push_back(it->path().filename());
    }
    return files;
  }

  // The event of each request, checked for the envelope's form on the way.
  std::vector<Json> events() const {
    std::vector<Json> events;
    for (const auto& request : collector_.requests()) {
      EXPECT_EQ(request.method, "POST");
      EXPECT_EQ(request.path, "/api/1234567890123456/envelope/");
      EXPECT_EQ(request.headers.at("content-type"), "application/x-sentry-envelope");
      EXPECT_EQ(request.headers.at("x-sentry-auth"),
                "Sentry sentry_version=7, sentry_client=vintrel-native/0.1.39, "
                "sentry_key=0123456789abcdef0123456789abcdef");
      std::istringstream lines(request.body);
      std::string header, item, payload;
      std::getline(lines, header);
      std::getline(lines, item);
      std::getline(lines, payload);
      EXPECT_EQ(Json::parse(item)["length"].get<std::size_t>(), payload.size());
      events.push_back(Json::parse(payload));
    }
    return events;
  }

  TempDir root_;
  fs::path data_ = root_.path() / "data";
  fs::path crashes_ = root_.path() / "crashes";
  FakeCollector collector_;
  FakeApp app_;
  std::shared_ptr<StoreRegistry> registry_;
};

// ---- Uncaught exceptions --------------------------------------------------------------------

TEST_F(Reporting, AnUncaughtExceptionIsReportedOnceWithConsentThenTheProcessEndsAsBefore) {
  struct Row {
    const char* name;
    bool consent;
    bool collector_answers;
    bool check_hangs;
    std::size_t requests;
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds at_most;
  } rows[] = {
      {"consent", true, true, false, 1, 0ms, 1500ms},
      {"no consent", false, true, false, 0, 0ms, 1500ms},
      {"collector never answers", true, false, false, 1, 1800ms, 3000ms},
      {"consent check hangs", true, true, true, 0, 1800ms, 3500ms},
  };
  const std::string home = home_directory();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(crashes_);
    consent(row.consent);
    if (row.collector_answers) {
      collector_.answer_with(200);
    } else {
      collector_.never_answer();
    }
    std::size_t before = collector_.requests().size();

    auto end = run_child(
        [&] {
          // On a worker thread: the report is built and filtered on the thread that failed.
          std::thread([&] {
            throw std::runtime_error("cannot save " + home + "/notes.vrl: disque plein é");
          }).join();
        },
        [&](StoreRegistry&) {
          if (row.check_hangs) vintrel_lib::shell::logging::add_sink(std::make_shared<StuckSink>());
        });

    EXPECT_TRUE(end.killed_by(SIGABRT)) << end.status;
    EXPECT_GE(end.took, row.at_least);
    EXPECT_LE(end.took, row.at_most);
    if (!row.check_hangs) {
      EXPECT_NE(end.error_output.find(
                    "terminate called after throwing an instance of 'std::runtime_error'"),
                std::string::npos)
          << end.error_output;
    }
    // The abort that ends the run must not leave a second report for the next start.
    EXPECT_TRUE(files_in(crashes_).empty());

    auto all = events();
    ASSERT_EQ(all.size() - before, row.requests);
    if (row.requests == 0) continue;
    const Json& event = all.back();
    const Json& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "std::runtime_error");
    EXPECT_EQ(exception["value"], "cannot save ~/notes.vrl: disque plein é");
    EXPECT_EQ(exception["mechanism"], (Json{{"type", "terminate"}, {"handled", false}}));
    EXPECT_FALSE(exception["stacktrace"]["frames"].empty());
    EXPECT_EQ(event["platform"], "native");
    for (const char* personal : {"release", "user", "server_name", "breadcrumbs"}) {
      EXPECT_FALSE(event.contains(personal)) << personal;
    }
  }
}

// ---- Fatal signals --------------------------------------------------------------------------

void write_through_null() {
  volatile std::uintptr_t address = 0;
  *reinterpret_cast<volatile int*>(address) = 1;
}

TEST_F(Reporting, AFatalSignalLeavesARecordThatTheNextStartSends) {
  struct Row {
    const char* name;
    int signal_number;
    std::function<void()> crash;
  } rows[] = {
      {"SIGSEGV", SIGSEGV, write_through_null},
      {"SIGSEGV", SIGSEGV, [] { std::thread(write_through_null).join(); }},
      {"SIGABRT", SIGABRT, [] { std::abort(); }},
      {"SIGFPE", SIGFPE, [] { std::raise(SIGFPE); }},
      {"SIGBUS", SIGBUS, [] { std::raise(SIGBUS); }},
      {"SIGILL", SIGILL, [] { std::raise(SIGILL); }},
  };
  consent(true);
  start();
  sentry::shutdown_sentry();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto end = run_child(row.crash);
    EXPECT_TRUE(end.killed_by(row.signal_number)) << end.status;
    // Nothing is sent from inside a signal handler.
    EXPECT_TRUE(collector_.requests().empty());
    auto left = files_in(crashes_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].string().starts_with("crash-")) << left[0];

    sentry::init_sentry(app_, settings(false));
    ASSERT_TRUE(collector_.wait_for(1, 3s));
    sentry::shutdown_sentry();
    EXPECT_TRUE(files_in(crashes_).empty());
    auto all = events();
    ASSERT_EQ(all.size(), 1u);
    const Json& exception = all[0]["exception"]["values"][0];
    EXPECT_EQ(exception["type"], row.name);
    EXPECT_EQ(exception["mechanism"]["type"], "signalhandler");
    EXPECT_EQ(exception["mechanism"]["meta"]["signal"]["number"], row.signal_number);
    bool in_program = false;
    for (const auto& frame : exception["stacktrace"]["frames"]) {
      in_program = in_program || frame.value("package", "") == "vintrel_tests";
    }
    EXPECT_TRUE(in_program) << exception["stacktrace"].dump();
    collector_.forget_requests();
  }
}

TEST_F(Reporting, TheNextStartDeletesTheRecordWhenConsentIsWithdrawnMeanwhile) {
  consent(true);
  auto end = run_child(write_through_null);
  ASSERT_TRUE(end.killed_by(SIGSEGV)) << end.status;
  ASSERT_EQ(files_in(crashes_).size(), 1u);

  consent(false);
  start();
  sentry::shutdown_sentry();
  EXPECT_TRUE(files_in(crashes_).empty());
  EXPECT_TRUE(collector_.requests().empty());
}

TEST_F(Reporting, ARecordWrittenWithoutConsentIsDeletedUnsentOnceConsentIsGiven) {
  consent(false);
  auto end = run_child(write_through_null);
  ASSERT_TRUE(end.killed_by(SIGSEGV)) << end.status;
  ASSERT_EQ(files_in(crashes_).size(), 1u);

  consent(true);
  start();
  sentry::shutdown_sentry();
  EXPECT_TRUE(files_in(crashes_).empty());
  EXPECT_TRUE(collector_.requests().empty());
}

TEST_F(Reporting, ARecordCarriesTheConsentOfTheMomentItWasWritten) {
  const struct {
    const char* name;
    bool at_start;
    bool before_crash;
    std::size_t sent;
  } rows[] = {
      {"given while running", false, true, 1},
      {"withdrawn while running", true, false, 0},
  };
  start();
  sentry::shutdown_sentry();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    consent(row.at_start);
    auto end = run_child(write_through_null, [&](StoreRegistry& registry) {
      registry.open("configuration.json")
          .value()
          ->set("userAcceptedErrorReporting", {{"value", row.before_crash}});
    });
    ASSERT_TRUE(end.killed_by(SIGSEGV)) << end.status;
    ASSERT_EQ(files_in(crashes_).size(), 1u);

    consent(true);
    sentry::init_sentry(app_, settings(false));
    if (row.sent > 0) {
      ASSERT_TRUE(collector_.wait_for(row.sent, 3s));
    }
    sentry::shutdown_sentry();
    EXPECT_TRUE(files_in(crashes_).empty());
    EXPECT_EQ(events().size(), row.sent);
    collector_.forget_requests();
  }
}

TEST_F(Reporting, BrokenRecordsAreDeletedUnsent) {
  fs::create_directories(crashes_);
  std::ofstream(crashes_ / "crash-1-00000000.record") << "too short";
  std::ofstream(crashes_ / ".crash-2-00000000.tmp") << "never finished";
  std::ofstream(crashes_ / "notes.txt") << "not ours";
  consent(true);
  start();
  sentry::shutdown_sentry();
  EXPECT_EQ(files_in(crashes_), (std::vector<fs::path>{"notes.txt"}));
  EXPECT_TRUE(collector_.requests().empty());
}

// ---- While running --------------------------------------------------------------------------

TEST_F(Reporting, ConsentGivenOrWithdrawnWhileRunningAppliesToTheNextEvent) {
  consent(false);
  start();
  auto event = [] { return sentry::base_event(std::chrono::system_clock::now()); };
  EXPECT_FALSE(sentry::capture_event(event()));
  registry_->find("configuration.json")->set("userAcceptedErrorReporting", {{"value", true}});
  EXPECT_TRUE(sentry::capture_event(event()));
  ASSERT_TRUE(collector_.wait_for(1, 3s));
  registry_->find("configuration.json")->set("userAcceptedErrorReporting", {{"value", false}});
  EXPECT_FALSE(sentry::capture_event(event()));
  sentry::shutdown_sentry();
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(Reporting, ARateLimitAnswerHoldsBackTheEventsThatFollow) {
  struct Row {
    const char* name;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t delivered;
  } rows[] = {
      {"429 with Retry-After", 429, {{"Retry-After", "60"}}, 1},
      {"429 alone", 429, {}, 1},
      {"errors limited on success", 200, {{"X-Sentry-Rate-Limits", "60:error:key"}}, 1},
      {"another category limited", 200, {{"X-Sentry-Rate-Limits", "60:transaction:key"}}, 2},
      {"no limit", 200, {}, 2},
  };
  consent(true);
  start();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sentry::init_sentry(app_, settings(false));
    std::size_t before = collector_.requests().size();
    collector_.answer_with(row.status, row.headers);
    EXPECT_TRUE(sentry::capture_event(sentry::base_event(std::chrono::system_clock::now())));
    ASSERT_TRUE(collector_.wait_for(before + 1, 3s));
    (void)sentry::capture_event(sentry::base_event(std::chrono::system_clock::now()));
    sentry::shutdown_sentry();
    EXPECT_EQ(collector_.requests().size() - before, row.delivered);
  }
}

TEST_F(Reporting, ACollectorThatNeverAnswersDelaysExitByTheShutdownTimeoutOnly) {
  consent(true);
  collector_.never_answer();
  start();
  ASSERT_TRUE(sentry::capture_event(sentry::base_event(std::chrono::system_clock::now())));
  ASSERT_TRUE(sentry::capture_event(sentry::base_event(std::chrono::system_clock::now())));
  ASSERT_TRUE(collector_.wait_for(1, 3s));
  auto started = Clock::now();
  sentry::shutdown_sentry();
  auto took = Clock::now() - started;
  EXPECT_GE(took, 1500ms);  // it did wait for the answer
  EXPECT_LE(took, 2600ms);
}

}  // namespace
