#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/command_dispatcher.hpp"
#include "commands/printing/printer_access.hpp"
#include "commands/printing/printing_commands.hpp"
#include "fakes/fake_app.hpp"
#include "helpers/cups_server.hpp"

namespace {

namespace fs = std::filesystem;
using vintrel_lib::commands::printing::get_all_printers;
using vintrel_lib::commands::printing::kListingBound;
using vintrel_lib::commands::printing::kListNoAnswer;
using vintrel_lib::commands::printing::kPrintNoAnswer;
using vintrel_lib::commands::printing::print;
using vintrel_lib::types::PrinterDTO;
using vintrel_test::CallProbe;
using vintrel_test::CupsServer;
using vintrel_test::FakeAppHandle;
using vintrel_test::JobListener;
using vintrel_test::Json;
using vintrel_test::LogCapture;
using vintrel_test::ScopedCupsServer;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

const char* const kLog = vintrel_lib::shell::logging::kPrinting;

Bytes every_byte_value() {
  Bytes bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// An environment variable set for one test and put back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Job {
  std::string destination;
  std::string title;
};

std::vector<Job> all_jobs() {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs(&jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  std::vector<Job> out;
  for (int i = 0; i < count; ++i) out.push_back({jobs[i].dest, jobs[i].title});
  cupsFreeJobs(count, jobs);
  return out;
}

// One scheduler and one socket printer for each suite; each test talks to them from its thread.
class CupsFixture : public ::testing::Test {
 protected:
  static void start_shared() {
    const auto cupsd = CupsServer::find_cupsd();
    if (!cupsd) {
      skip_reason_ = "cupsd is not installed (the cups package); the CUPS tests need it";
      return;
    }
    server_ = std::make_unique<CupsServer>();
    start_error_ = server_->start(*cupsd);
    listener_ = std::make_unique<JobListener>();
    if (start_error_.empty() && !listener_->ok()) start_error_ = "the test printer cannot listen";
  }

  static void stop_shared() {
    // The queues go first, then the scheduler by its process id.
    if (server_) {
      for (const std::string& queue : queues_) server_->run("lpadmin", {"-x", queue});
      server_->stop();
    }
    queues_.clear();
    listener_.reset();
    server_.reset();
  }

  static void TearDownTestSuite() { stop_shared(); }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    client_.emplace(server_->address());
    // The worker threads the commands run on read the server from the environment.
    server_env_.emplace("CUPS_SERVER", server_->address());
  }

  // Runs a CUPS tool and fails the test with its output when it does not succeed.
  static std::string run(const std::string& tool, const std::vector<std::string>& args) {
    const auto outcome = server_->run(tool, args);
    if (outcome.status == 0) return {};
    return tool + " failed: " + outcome.output + "\n" + server_->logs();
  }

  // A raw queue (no model, no filters) whose device is the test printer.
  static std::string add_queue(const std::string& queue, const std::string& description) {
    queues_.push_back(queue);
    return run("lpadmin", {"-p", queue, "-E", "-v", listener_->device_uri(), "-D", description});
  }

  // Waits until the first listed printer reaches a state, reading the list as the page would.
  static bool wait_for_state(const std::string& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto printers = get_all_printers();
      if (printers && !printers.value().empty() && printers.value().front().state == state) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  inline static std::string skip_reason_;
  inline static std::string start_error_;
  inline static std::unique_ptr<CupsServer> server_;
  inline static std::unique_ptr<JobListener> listener_;
  inline static std::vector<std::string> queues_;

  // The client's own defaults would otherwise decide which printer is the default one.
  ScopedEnv lpdest_{"LPDEST", std::nullopt};
  ScopedEnv printer_{"PRINTER", std::nullopt};
  std::optional<ScopedCupsServer> client_;
  std::optional<ScopedEnv> server_env_;
};

// ---- A scheduler that knows no printer ---------------------------------------------------------

class CupsWithoutPrinters : public CupsFixture {
 protected:
  static void SetUpTestSuite() { start_shared(); }
};

TEST_F(CupsWithoutPrinters, ListIsEmptyAndEveryNameIsUnknown) {
  LogCapture log(kLog);
  const auto printers = get_all_printers();
  ASSERT_TRUE(printers) << printers.error();
  EXPECT_TRUE(printers.value().empty());
  EXPECT_EQ(log.lines(), (Lines{"INFO 🖨️ PRINTING - Retrieving all printers",
                                "INFO 🖨️ PRINTING - 0 printer(s) found in total"}));

  log.clear();
  FakeAppHandle app;
  CallProbe probe;
  ASSERT_TRUE(vintrel_lib::app::command_dispatcher(
      app, probe.call("print", {{"printer", "Receipt Desk"}, {"data", {27, 64}}})));
  const auto answer = probe.wait();
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), "Printer 'Receipt Desk' not found in system");
  EXPECT_EQ(log.lines(), (Lines{"INFO 🖨️ PRINTING - Attempting to print to: Receipt Desk",
                                "DEBUG 🖨️ PRINTING - Data size: 2 bytes",
                                "ERROR ❌ PRINTING - Printer 'Receipt Desk' not found in system",
                                "ERROR ❌ PRINTING - Available printers: []"}));
  EXPECT_TRUE(all_jobs().empty());
}

TEST_F(CupsWithoutPrinters, ANameHoldingLineBreaksGivesOneLogLineEach) {
  LogCapture log(kLog);
  const std::string printer = "Desk\nINFO ✅ PRINTING - Print job sent successfully to 'Desk'\r";
  const std::string shown = "Desk\\x0aINFO ✅ PRINTING - Print job sent successfully to 'Desk'\\x0d";

  const auto sent = print(printer, {27, 64});

  ASSERT_FALSE(sent);
  // The page is answered with the name it sent; only the log escapes it.
  EXPECT_EQ(sent.error(), "Printer '" + printer + "' not found in system");
  EXPECT_EQ(log.lines(), (Lines{"INFO 🖨️ PRINTING - Attempting to print to: " + shown,
                                "DEBUG 🖨️ PRINTING - Data size: 2 bytes",
                                "ERROR ❌ PRINTING - Printer '" + shown + "' not found in system",
                                "ERROR ❌ PRINTING - Available printers: []"}));
}

// ---- A scheduler with receipt queues ----------------------------------------------------------

// CUPS lists destinations by queue name, so the order below is the listed order.
class CupsWithPrinters : public CupsFixture {
 protected:
  static void SetUpTestSuite() {
    start_shared();
    if (!skip_reason_.empty() || !start_error_.empty()) return;
    for (const std::string& error : {
             add_queue("vintrel-a", "Receipt Desk"),
             // Same description, but stopped: a job sent to it would never reach the listener.
             add_queue("vintrel-b", "Receipt Desk"),
             run("cupsdisable", {"vintrel-b"}),
             add_queue("vintrel-c", "  Padded  "),
             add_queue("vintrel-d", "Rejecting"),
             run("cupsreject", {"vintrel-d"}),
             // No description at all: its "printer-info" is empty.
             add_queue("vintrel-e", ""),
             run("lpadmin", {"-d", "vintrel-a"}),
         }) {
      if (!error.empty() && start_error_.empty()) start_error_ = error;
    }
  }

  void SetUp() override {
    CupsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    temp_ = vintrel_test::cups_detail::make_temp_dir("vintrel-print-jobs");
    tmpdir_.emplace("TMPDIR", temp_.string());
  }

  void TearDown() override {
    // A test that stopped while holding the printer must not stall the ones after it.
    if (listener_) listener_->release();
    tmpdir_.reset();
    if (!temp_.empty()) fs::remove_all(temp_);
  }

  // Sends a job and checks that it reached the test printer through the expected queue.
  void expect_delivered(const std::string& printer, const Bytes& bytes, const std::string& queue) {
    const std::size_t jobs_before = all_jobs().size();
    const auto sent = print(printer, bytes);
    ASSERT_TRUE(sent) << sent.error();
    const auto received = listener_->next_job();
    ASSERT_TRUE(received.has_value()) << "no job reached the printer\n" << server_->logs();
    EXPECT_TRUE(*received == bytes)
        << "received " << received->size() << " bytes of " << bytes.size();
    const auto jobs = all_jobs();
    ASSERT_EQ(jobs.size(), jobs_before + 1);
    EXPECT_EQ(jobs.back().destination, queue);
    // Titled with its temporary file, which is gone once CUPS has the job.
    const fs::path title = jobs.back().title;
    EXPECT_EQ(title.parent_path(), temp_);
    EXPECT_EQ(title.filename().string().find_first_not_of("0123456789"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp_));
  }

  fs::path temp_;
  std::optional<ScopedEnv> tmpdir_;
};

TEST_F(CupsWithPrinters, ListsEveryQueueWithItsStateAndTheDefault) {
  LogCapture log(kLog);
  const auto printers = get_all_printers();
  ASSERT_TRUE(printers) << printers.error();
  EXPECT_EQ(printers.value(), (std::vector<PrinterDTO>{{"Receipt Desk", "READY", true},
                                                       {"Receipt Desk", "PAUSED", false},
                                                       {"Padded", "READY", false},
                                                       {"Rejecting", "READY", false},
                                                       {"vintrel-e", "READY", false}}));
  EXPECT_EQ(
      log.lines(),
      (Lines{"INFO 🖨️ PRINTING - Retrieving all printers",
             "DEBUG 🖨️ PRINTING - Printer found: Receipt Desk (state: READY, default: true)",
             "DEBUG 🖨️ PRINTING - Printer found: Receipt Desk (state: PAUSED, default: false)",
             "DEBUG 🖨️ PRINTING - Printer found: Padded (state: READY, default: false)",
             "DEBUG 🖨️ PRINTING - Printer found: Rejecting (state: READY, default: false)",
             "DEBUG 🖨️ PRINTING - Printer found: vintrel-e (state: READY, default: false)",
             "INFO 🖨️ PRINTING - 5 printer(s) found in total"}));

  // The bridge answers from the worker pool with the compact records.
  FakeAppHandle app;
  CallProbe probe;
  ASSERT_TRUE(vintrel_lib::app::command_dispatcher(app, probe.call("get_all_printers")));
  const auto answer = probe.wait();
  ASSERT_TRUE(answer.has_value()) << "no answer";
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_EQ(answer->value().dump(),
            R"([{"name":"Receipt Desk","state":"READY","is_default":true},)"
            R"({"name":"Receipt Desk","state":"PAUSED","is_default":false},)"
            R"({"name":"Padded","state":"READY","is_default":false},)"
            R"({"name":"Rejecting","state":"READY","is_default":false},)"
            R"({"name":"vintrel-e","state":"READY","is_default":false}])");
}

TEST_F(CupsWithPrinters, EveryByteValueArrivesUnchanged) {
  LogCapture log(kLog);
  ASSERT_NO_FATAL_FAILURE(expect_delivered("Receipt Desk", every_byte_value(), "vintrel-a"));
  EXPECT_EQ(log.lines(),
            (Lines{"INFO 🖨️ PRINTING - Attempting to print to: Receipt Desk",
                   "DEBUG 🖨️ PRINTING - Data size: 256 bytes",
                   "DEBUG 🖨️ PRINTING - Printer 'Receipt Desk' found, sending print job",
                   "INFO ✅ PRINTING - Print job sent successfully to 'Receipt Desk'"}));

  // A large job, as many tickets make, is neither cut nor framed.
  Bytes large(600 * 1024);
  std::mt19937 random(8);
  for (auto& byte : large) byte = static_cast<std::uint8_t>(random());
  large[0] = 0x1b;
  large[1] = 0x40;
  ASSERT_NO_FATAL_FAILURE(expect_delivered("Receipt Desk", large, "vintrel-a"));
}

TEST_F(CupsWithPrinters, FindsByTrimmedDescriptionThenByQueueName) {
  const Bytes job = {0x1b, 0x40, 'o', 'k', 0x0a};
  for (const auto& [printer, queue] : std::vector<std::pair<std::string, std::string>>{
           {"Padded", "vintrel-c"},
           {"vintrel-c", "vintrel-c"},
           {"vintrel-b", "vintrel-b"},
           // Listed under its queue name, the queue without a description prints by it.
           {"vintrel-e", "vintrel-e"}}) {
    SCOPED_TRACE(printer);
    if (queue == "vintrel-b") {
      // The stopped queue takes the job but holds it; it is only reached by its queue name.
      const std::size_t before = all_jobs().size();
      ASSERT_TRUE(print(printer, job));
      const auto jobs = all_jobs();
      ASSERT_EQ(jobs.size(), before + 1);
      EXPECT_EQ(jobs.back().destination, "vintrel-b");
      ASSERT_TRUE(run("cancel", {"-a", "vintrel-b"}).empty());
    } else {
      ASSERT_NO_FATAL_FAILURE(expect_delivered(printer, job, queue));
    }
  }
}

TEST_F(CupsWithPrinters, UnknownNamesSendNothingAndRejectWithTheirText) {
  for (const std::string printer : {"nope", "", "  Padded  ", "Receipt Desk ", "receipt desk"}) {
    SCOPED_TRACE("\"" + printer + "\"");
    LogCapture log(kLog);
    const std::size_t jobs_before = all_jobs().size();
    const int connections_before = listener_->connections();

    const auto sent = print(printer, every_byte_value());
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "Printer '" + printer + "' not found in system");
    EXPECT_EQ(log.lines(),
              (Lines{"INFO 🖨️ PRINTING - Attempting to print to: " + printer,
                     "DEBUG 🖨️ PRINTING - Data size: 256 bytes",
                     "ERROR ❌ PRINTING - Printer '" + printer + "' not found in system",
                     "ERROR ❌ PRINTING - Available printers: [\"Receipt Desk\", \"Receipt "
                     "Desk\", \"Padded\", \"Rejecting\", \"vintrel-e\"]"}));
    EXPECT_EQ(all_jobs().size(), jobs_before);
    EXPECT_EQ(listener_->connections(), connections_before);
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

TEST_F(CupsWithPrinters, RefusedJobRejectsWithTheSubmissionText) {
  LogCapture log(kLog);
  const std::size_t jobs_before = all_jobs().size();
  const auto sent = print("Rejecting", every_byte_value());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "cupsPrintFile failed");
  EXPECT_EQ(log.lines(),
            (Lines{"INFO 🖨️ PRINTING - Attempting to print to: Rejecting",
                   "DEBUG 🖨️ PRINTING - Data size: 256 bytes",
                   "DEBUG 🖨️ PRINTING - Printer 'Rejecting' found, sending print job",
                   "ERROR ❌ PRINTING - Print failed on 'Rejecting': \"cupsPrintFile failed\""}));
  EXPECT_EQ(all_jobs().size(), jobs_before);
  // The temporary file goes even when CUPS refuses the job.
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(CupsWithPrinters, UnusableTempFolderSubmitsNothing) {
  tmpdir_.emplace("TMPDIR", (temp_ / "missing").string());
  LogCapture log(kLog);
  const std::size_t jobs_before = all_jobs().size();
  const auto sent = print("Receipt Desk", every_byte_value());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Failed to create temp file");
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back(),
            "ERROR ❌ PRINTING - Print failed on 'Receipt Desk': \"Failed to create temp file\"");
  EXPECT_EQ(all_jobs().size(), jobs_before);
}

TEST_F(CupsWithPrinters, BusyDeviceShowsAsPrinting) {
  // The test printer accepts the connection but reads nothing, so the job stays processing.
  listener_->hold();
  ASSERT_TRUE(print("Receipt Desk", every_byte_value()));
  const bool printing = wait_for_state("PRINTING");
  listener_->release();
  EXPECT_TRUE(printing) << server_->logs();
  const auto received = listener_->next_job();
  ASSERT_TRUE(received.has_value());
  EXPECT_TRUE(*received == every_byte_value());
  EXPECT_TRUE(wait_for_state("READY"));
}

// ---- A print server that takes connections and never answers ----------------------------------

// Listens on 127.0.0.1 and accepts every connection, then says nothing: a stopped scheduler does
// the same, its connections waiting in the queue the kernel keeps for it.
class SilentServer {
 public:
  SilentServer() {
    fd_ = vintrel_test::cups_detail::listen_on_loopback(port_);
    if (fd_ >= 0) thread_ = std::thread([this] { accept_all(); });
  }
  ~SilentServer() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    for (const int fd : accepted_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool ok() const { return thread_.joinable(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void accept_all() {
    for (;;) {
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      accepted_.push_back(connection);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
  std::thread thread_;
};

class SilentPrintServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << "the silent server cannot listen"; }

  // Past the bound, each request the library still makes waits a second of its own first; a busy
  // machine adds its share. A hung wait would take minutes.
  static constexpr auto kAllowance = std::chrono::seconds(4);

  SilentServer server_;
  // Threads the test starts read the environment; this one may have asked the library before.
  ScopedEnv cups_server_{"CUPS_SERVER", server_.address()};
  ScopedCupsServer client_{server_.address()};
  ScopedEnv lpdest_{"LPDEST", std::nullopt};
  ScopedEnv printer_{"PRINTER", std::nullopt};
  const std::string silence_ =
      "ERROR ❌ PRINTING - The print system at " + server_.address() + " did not answer within ";
};

TEST_F(SilentPrintServer, ListingEndsWithItsErrorWithinTheBound) {
  LogCapture log(kLog);
  const auto start = std::chrono::steady_clock::now();
  const auto listed = get_all_printers();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), kListNoAnswer);
  EXPECT_GE(took, kListingBound);
  EXPECT_LT(took, kListingBound + kAllowance);
  EXPECT_EQ(log.lines(), (Lines{"INFO 🖨️ PRINTING - Retrieving all printers",
                                silence_ + std::to_string(kListingBound.count()) + " ms"}));
}

TEST_F(SilentPrintServer, PrintingEndsWithItsErrorWithinTheBound) {
  LogCapture log(kLog);
  const auto start = std::chrono::steady_clock::now();
  const auto sent = print("Receipt Desk", {27, 64});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), kPrintNoAnswer);
  EXPECT_LT(took, kListingBound + kAllowance);
  EXPECT_EQ(log.lines(), (Lines{"INFO 🖨️ PRINTING - Attempting to print to: Receipt Desk",
                                "DEBUG 🖨️ PRINTING - Data size: 2 bytes",
                                silence_ + std::to_string(kListingBound.count()) + " ms",
                                "ERROR ❌ PRINTING - Print failed on 'Receipt Desk': \"" +
                                    std::string(kPrintNoAnswer) + "\""}));
}

// The page asks each time the dialog opens; while the server hangs, those calls share the one
// listing under way instead of each holding a worker of their own.
TEST_F(SilentPrintServer, ListingsAskedMeanwhileShareTheOneUnderWay) {
  LogCapture log(kLog);
  FakeAppHandle app;
  std::vector<CallProbe> probes(3);
  for (CallProbe& probe : probes) {
    ASSERT_TRUE(vintrel_lib::app::command_dispatcher(app, probe.call("get_all_printers")));
  }
  for (CallProbe& probe : probes) {
    const auto answer = probe.wait(kListingBound + kAllowance);
    ASSERT_TRUE(answer.has_value()) << "a call was not answered within the bound";
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), kListNoAnswer);
  }
  EXPECT_EQ(log.lines(), (Lines{"INFO 🖨️ PRINTING - Retrieving all printers",
                                silence_ + std::to_string(kListingBound.count()) + " ms"}));

  // Once that listing has ended, the next call makes a listing of its own.
  log.clear();
  CallProbe later;
  ASSERT_TRUE(vintrel_lib::app::command_dispatcher(app, later.call("get_all_printers")));
  ASSERT_TRUE(later.wait(kListingBound + kAllowance).has_value());
  EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
