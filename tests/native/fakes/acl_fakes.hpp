/*
 * Lets a test drive application code in memory and see which thread did what. Work for the main
 * thread waits in a queue until drain_main() runs it on the caller's thread, while a spawned task
 * runs inline or on a thread of its own, depending on spawn_on_thread. Emitted events are recorded
 * under the same mutex that guards both queues. A test reads the public events field without that
 * mutex, so in threaded mode it has to call join_workers() first.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/logging.hpp"
#include "shell/window.hpp"

namespace acl_fakes {

using vintrel_lib::base::Json;
using vintrel_lib::base::Result;

// A window whose focus request follows the rule of the real one: it acts only when the window is
// visible and not minimized.
class FakeWindow : public vintrel_lib::shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  Result<void> show() override {
    visible = true;
    return {};
  }
  Result<void> set_focus() override {
    // Counted before the visibility check, so a request that changed nothing still shows up.
    ++focus_requests;
    if (visible && !minimized) focused = true;
    return {};
  }

  bool visible = true;
  bool minimized = false;
  bool focused = false;
  int focus_requests = 0;

 private:
  std::string label_;
};

struct EmittedEvent {
  std::string event;
  Json payload;
  bool kept_until_heard = false;
};

// An application whose main-thread work is queued until the test runs it, so a test can tell
// what happened on the calling thread from what was handed to the main thread.
class FakeApp : public vintrel_lib::shell::AppHandle {
 public:
  Result<void> emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    // A failed emission is not recorded, so events holds successes only.
    if (!emit_error.empty()) return vintrel_lib::base::fail(emit_error);
    events.push_back({event, payload});
    return {};
  }
  Result<void> emit_or_keep(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    if (!emit_error.empty()) return vintrel_lib::base::fail(emit_error);
    events.push_back({event, payload, true});
    return {};
  }
  vintrel_lib::shell::Window* get_window(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void spawn(std::function<void()> task) override {
    // Inline, the task has finished when spawn() returns, and it runs without the mutex, so it may
    // emit or queue main-thread work itself.
    if (spawn_on_thread) {
      std::lock_guard lock(mutex_);
      workers.emplace_back(std::move(task));
    } else {
      task();
    }
  }
  void run_on_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    main_queue.push_back(std::move(fn));
  }
  vintrel_lib::shell::ManagedState& state() override { return state_; }

  FakeWindow& add_window(const std::string& label) {
    auto& slot = windows[label];
    // Adding a label again destroys the earlier window, and references to it become invalid.
    slot = std::make_unique<FakeWindow>(label);
    return *slot;
  }
  // Runs what was handed to the main thread, in order.
  void drain_main() {
    std::vector<std::function<void()>> queue;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock and run without it, because a function may call run_on_main()
      // again. What it adds waits for the next drain: if A queues B, this call runs A and leaves
      // B.
      queue.swap(main_queue);
    }
    for (auto& fn : queue) fn();
  }
  void join_workers() {
    std::vector<std::thread> running;
    {
      std::lock_guard lock(mutex_);
      // Joined without the lock, since a worker may need the mutex to finish an emit() or
      // run_on_main().
      running.swap(workers);
    }
    for (auto& worker : running) worker.join();
  }
  // Workers may still use the mutex and the queues, so they have to end before the members are
  // destroyed.
  ~FakeApp() override { join_workers(); }

  std::vector<EmittedEvent> events;
  std::string emit_error;
  bool spawn_on_thread = false;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> main_queue;
  std::vector<std::thread> workers;
  vintrel_lib::shell::ManagedState state_;
};

struct LogLine {
  std::string target;
  std::string level;
  std::string message;
  bool operator==(const LogLine&) const = default;
};

// Lets GoogleTest print a readable line when a comparison fails, such as "[app][INFO] ready".
inline std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << "[" << line.target << "][" << line.level << "] " << line.message;
}

// Collects every log line written while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) { vintrel_lib::shell::logging::add_sink(sink_); }
  ~LogCapture() { vintrel_lib::shell::logging::remove_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // Separate from the mutex inside base_sink, which lines() has no part in when it reads from
    // the test's thread.
    std::mutex lines_mutex;
    std::vector<LogLine> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // Indexed by the numeric value of spdlog's levels, so warn, which is 3, gives "WARN". The
      // order must match that enum.
      static const char* const kNames[] = {"TRACE", "DEBUG",    "INFO", "WARN",
                                           "ERROR", "CRITICAL", "OFF"};
      std::lock_guard lock(lines_mutex);
      lines.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()),
                       kNames[static_cast<int>(msg.level)],
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace acl_fakes
