#include "sentry/sentry.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "built_in_dsn.hpp"
#include "sentry/crash_record.hpp"
#include "sentry/dsn.hpp"
#include "sentry/envelope.hpp"
#include "sentry/transport.hpp"
#include "shell/home_folder.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "shell/modules/store/store_registry.hpp"

namespace vintrel_lib::sentry {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPreferencesStore = "configuration.json";
constexpr const char* kConsentKey = "userAcceptedErrorReporting";
constexpr const char* kStateIdentifier = "com.vintrel";
constexpr std::size_t kMaxFrames = 64;

std::shared_ptr<spdlog::logger> log() { return shell::logging::get(shell::logging::kSentry); }

// A stored true, bare or as the entry's "value"; nothing else counts.
bool is_consent(const std::optional<base::Json>& stored) {
  if (!stored) return false;
  const base::Json* value = &*stored;
  if (value->is_object()) {
    auto member = value->find("value");
    if (member == value->end()) return false;
    value = &*member;
  }
  return value->is_boolean() && value->get<bool>();
}

class Client {
 public:
  Client(Dsn dsn, std::function<std::optional<Event>(Event)> before_send,
         std::chrono::milliseconds shutdown_timeout)
      : dsn_(std::move(dsn)),
        transport_(dsn_),
        before_send_(std::move(before_send)),
        home_(shell::home_folder()),
        shutdown_timeout_(shutdown_timeout) {}

  bool capture(Event event) {
    scrub_home(event, home_);
    auto accepted = before_send_(std::move(event));
    if (!accepted) return false;
    return transport_.enqueue(
        make_envelope(*accepted, dsn_, rfc3339_utc(std::chrono::system_clock::now())));
  }

  bool flush(Clock::time_point deadline) { return transport_.flush(deadline); }
  void close() { transport_.close(Clock::now() + shutdown_timeout_); }
  std::chrono::milliseconds shutdown_timeout() const { return shutdown_timeout_; }

 private:
  Dsn dsn_;
  Transport transport_;
  std::function<std::optional<Event>(Event)> before_send_;
  std::string home_;
  std::chrono::milliseconds shutdown_timeout_;
};

std::mutex g_client_mutex;
std::shared_ptr<Client> g_client;

std::shared_ptr<Client> current_client() {
  std::lock_guard lock(g_client_mutex);
  return g_client;
}

// ---- uncaught exceptions --------------------------------------------------------------------

std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_reporting{false};
std::atomic<std::thread::id> g_reporter{};

std::vector<Frame> current_stack(const std::vector<Image>& images) {
  void* stack[kMaxFrames + 1];
  int depth = ::backtrace(stack, static_cast<int>(kMaxFrames + 1));
  std::vector<Frame> frames;
  // The first address is this function's own.
  for (int i = 1; i < depth; ++i) {
    auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(stack[i]));
    Frame frame{address, {}, image_of(images, address)};
    Dl_info symbol{};
    if (::dladdr(stack[i], &symbol) != 0 && symbol.dli_sname != nullptr) {
      frame.function = demangle(symbol.dli_sname);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

Event uncaught_exception_event() {
  Event event = base_event(std::chrono::system_clock::now());
  std::string type = "std::terminate";
  std::string value = "terminate called without an active exception";
  if (const std::type_info* thrown = abi::__cxa_current_exception_type()) {
    type = demangle(thrown->name());
    value.clear();
    if (auto current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        value = error.what();
      } catch (...) {
      }
    }
  }
  auto images = loaded_images();
  add_exception(event, type, value, {{"type", "terminate"}, {"handled", false}},
                current_stack(images));
  return event;
}

[[noreturn]] void end_as_before() {
  // Already reported: the abort that follows must not leave a crash record as well.
  crash::restore_previous_action(SIGABRT);
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// Ends the process at the deadline even if reporting hangs, on a lock the failing thread still
// holds (an uncaught exception does not unwind) or on the network.
void start_watchdog(Clock::time_point deadline) {
  try {
    std::thread([deadline] {
      std::this_thread::sleep_until(deadline);
      crash::restore_previous_action(SIGABRT);
      std::abort();
    }).detach();
  } catch (...) {
  }
}

void on_terminate() {
  if (g_reporting.exchange(true)) {
    // Reporting failed on this very thread: end now. Another thread's report ends the process.
    if (g_reporter.load() == std::this_thread::get_id()) end_as_before();
    for (;;) std::this_thread::sleep_for(1h);
  }
  g_reporter = std::this_thread::get_id();
  try {
    if (auto client = current_client()) {
      auto deadline = Clock::now() + client->shutdown_timeout();
      start_watchdog(deadline + 250ms);
      // The filter runs here, on the failing thread.
      if (client->capture(uncaught_exception_event())) (void)client->flush(deadline);
    }
  } catch (...) {
  }
  end_as_before();
}

// The preferences as the consent mirror of crash records follows them.
struct ConsentWatch {
  std::shared_ptr<shell::modules::Store> store;
  std::uint64_t listener = 0;
};

std::mutex g_watch_mutex;
ConsentWatch g_watch;

void stop_watching_consent() {
  std::lock_guard lock(g_watch_mutex);
  if (g_watch.store) g_watch.store->remove_listener(g_watch.listener);
  g_watch = {};
}

// A signal handler cannot read the preferences, so the consent it writes into a record is
// mirrored here each time the preference changes.
void watch_consent(shell::AppHandle& app) {
  auto registry = app.state().try_get<shell::modules::StoreRegistry>();
  auto store = registry ? registry->open(kPreferencesStore)
                        : base::Result<std::shared_ptr<shell::modules::Store>>(
                              base::fail("the key-value store service is not available"));
  if (!store) {
    crash::set_consent(false);
    return;
  }
  const auto mirror = [](const shell::modules::Store& preferences) {
    crash::set_consent(is_consent(preferences.get(kConsentKey)));
  };
  std::lock_guard lock(g_watch_mutex);
  g_watch.store = store.value();
  g_watch.listener = g_watch.store->add_listener(mirror);
  mirror(*g_watch.store);
}

void install_handlers(shell::AppHandle& app, const Settings& settings) {
  static std::once_flag once;
  std::call_once(once, [] { g_previous_terminate = std::set_terminate(on_terminate); });
  if (settings.crash_folder.empty()) return;
  watch_consent(app);
  if (!crash::install(settings.crash_folder)) {
    log()->warn("⚠️ SENTRY - Unable to prepare crash records in {}",
                shell::logging::debug_quoted(settings.crash_folder.string()));
  }
}

// Records of fatal signals from earlier runs: sent when the user had consented as it was written
// and the filter finds consent now, deleted either way.
void report_pending_records(Client& client, const std::filesystem::path& folder) {
  if (folder.empty()) return;
  for (const auto& file : crash::pending_records(folder)) {
    auto record = crash::read_record(file);
    if (record && crash::written_with_consent(*record)) {
      (void)client.capture(crash::event_of(*record));
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

}  // namespace

Settings built_in_settings() {
  Settings settings;
  settings.dsn = kBuiltInDsn;
  settings.crash_folder = shell::logging::default_log_folder(kStateIdentifier) / "crashes";
  return settings;
}

void init_sentry(shell::AppHandle& app) { init_sentry(app, built_in_settings()); }

void init_sentry(shell::AppHandle& app, const Settings& settings) {
  log()->info("📊 SENTRY - Initializing error reporting system");
  shutdown_sentry();
  std::shared_ptr<Client> client;
  if (settings.dsn.empty()) {
    log()->debug("🔕 SENTRY - No DSN in this build: error events are not sent");
  } else if (auto dsn = parse_dsn(settings.dsn); !dsn) {
    log()->warn("⚠️ SENTRY - Invalid DSN, error reporting disabled: {}", dsn.error());
  } else {
    try {
      client = std::make_shared<Client>(
          std::move(dsn.value()),
          [&app](Event event) { return filter_event_by_consent(app, std::move(event)); },
          settings.shutdown_timeout);
      {
        std::lock_guard lock(g_client_mutex);
        g_client = client;
      }
      if (settings.install_handlers) install_handlers(app, settings);
    } catch (const std::exception& error) {
      // Error reporting never stops the application from starting.
      log()->warn("⚠️ SENTRY - Unable to start error reporting: {}", error.what());
    }
  }
  log()->info("✅ SENTRY - System initialized with preference checking");
  if (!client) return;
  try {
    report_pending_records(*client, settings.crash_folder);
  } catch (const std::exception& error) {
    log()->warn("⚠️ SENTRY - Unable to report earlier crashes: {}",
                shell::logging::log_text(error.what()));
  }
}

std::optional<Event> filter_event_by_consent(shell::AppHandle& app, Event event) {
  log()->debug("🔍 SENTRY - Checking user preferences for event sending");
  auto registry = app.state().try_get<shell::modules::StoreRegistry>();
  auto store = registry ? registry->open(kPreferencesStore)
                        : base::Result<std::shared_ptr<shell::modules::Store>>(
                              base::fail("the key-value store service is not available"));
  if (!store) {
    std::string message = "Impossible d'accéder au store: " + store.error();
    log()->warn("⚠️ SENTRY - Error checking preferences: {}",
                shell::logging::log_text(message));
    log()->debug("🔒 SENTRY - For safety, ignoring event");
    return std::nullopt;
  }
  if (is_consent(store.value()->get(kConsentKey))) {
    log()->debug("✅ SENTRY - User has consented: sending event");
    return event;
  }
  log()->debug("🔒 SENTRY - User has not consented: ignoring event");
  return std::nullopt;
}

bool capture_event(Event event) {
  auto client = current_client();
  return client && client->capture(std::move(event));
}

void shutdown_sentry() {
  stop_watching_consent();
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(g_client_mutex);
    client = std::move(g_client);
    g_client.reset();
  }
  if (client) client->close();
}

}  // namespace vintrel_lib::sentry
