#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "sentry/event.hpp"
#include "shell/app_handle.hpp"

// Native error reporting. Every event passes the consent filter on the thread that captured it
// before it is queued; a background thread sends it. Captured: uncaught C++ exceptions (reported
// before the process ends) and fatal signals (a record written by the handler, reported or
// deleted at the next start according to the consent of that moment).
namespace vintrel_lib::sentry {

struct Settings {
  std::string dsn;  // empty: no client, nothing is sent
  // Where fatal signals leave their records; empty: no records are written or read.
  std::filesystem::path crash_folder;
  // Whether to take over std::terminate and the fatal signals (tests that stay in the process
  // leave them alone).
  bool install_handlers = true;
  // The longest wait for pending events at exit and before an uncaught exception ends the run.
  std::chrono::milliseconds shutdown_timeout{2000};
};

// The build's DSN and the application's state folder.
Settings built_in_settings();

// Starts error reporting for the rest of the process; never fails the start. A DSN that does not
// parse gives a warning and no client. The filter reads the consent through this handle, which
// must stay alive until shutdown_sentry().
void init_sentry(shell::AppHandle& app);
void init_sentry(shell::AppHandle& app, const Settings& settings);

// The event unchanged when the stored preference "userAcceptedErrorReporting" is true (bare or
// as the entry's "value") at this moment; nothing otherwise, or when it cannot be read.
std::optional<Event> filter_event_by_consent(shell::AppHandle& app, Event event);

// Passes one event through the filter on the calling thread and queues it. Whether it was
// queued (there is a client, the filter let it through and the sender took it).
bool capture_event(Event event);

// At exit: waits up to the shutdown timeout for queued events, then stops the client. Calling it
// again, or without a client, does nothing.
void shutdown_sentry();

}  // namespace vintrel_lib::sentry
