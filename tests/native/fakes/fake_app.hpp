/*
 * Runs commands against real worker threads while the test keeps control of the timing. A spawned
 * task goes to the worker pool, what it passes to run_on_main() stays queued until
 * run_main_queue(), and its answer reaches CallProbe from whichever thread gives it. The usual
 * order is to hold the pool, issue a call, look at the state in between, release the pool and then
 * wait for idleness or for the answer. Events, answers and log lines are recorded under mutexes
 * and handed out as copies.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"
#include "shell/logging.hpp"

namespace vintrel_test {

using vintrel_lib::base::Json;
using vintrel_lib::base::Result;

// A window whose show and focus requests can be made to fail.
class FakeWindow : public vintrel_lib::shell::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  Result<void> show() override {
    ++show_calls;
    // The call is counted even when it fails, and visible keeps its value.
    if (show_failure) return vintrel_lib::base::fail(*show_failure);
    visible = true;
    return {};
  }

  Result<void> set_focus() override {
    ++focus_calls;
    if (focus_failure) return vintrel_lib::base::fail(*focus_failure);
    if (visible && !minimized) focused = true;
    return {};
  }

  std::optional<std::string> show_failure;
  std::optional<std::string> focus_failure;
  // Starts hidden, so set_focus() succeeds without giving focus until the window is made visible.
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  int show_calls = 0;
  int focus_calls = 0;

 private:
  std::string label_;
};

// A real pool of worker threads that can be held, so a test can look between spawn and run.
class WorkerPool {
 public:
  explicit WorkerPool(int threads) {
    // Started in the constructor body, when the flags and counters declared after threads_ are
    // already initialized; work() reads them at once.
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }

  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
      // Stopping overrides a hold and does not drop work: the workers keep taking tasks and leave
      // once the queue is empty. A task that never returns would block the join below.
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      // Counts posts and never goes down, so a test can tell that work was scheduled even while
      // the pool is held.
      ++posted_;
    }
    // Workers and wait_idle() share this condition variable. Waking a single waiter could pick one
    // that has no use for the change and leave the task lying.
    changed_.notify_all();
  }

  // Tasks posted while held wait until release().
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // Waits until no task is queued or running.
  void wait_idle() {
    std::unique_lock lock(mutex_);
    // A held pool with queued tasks is not idle, so the wait then lasts until another thread calls
    // release().
    changed_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
  }

  int posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
      // With an empty queue the wait above ends only when the pool is stopping.
      if (queue_.empty()) return;
      auto task = std::move(queue_.front());
      queue_.pop_front();
      // Raised under the same lock that removes the task, so wait_idle() cannot see the moment
      // between queued and running as idle.
      ++running_;
      // The task runs unlocked so that other workers can proceed and the task itself can post more
      // work.
      lock.unlock();
      task();
      lock.lock();
      --running_;
      // Wakes wait_idle(), which may have been waiting for this last task.
      changed_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  bool held_ = false;
  bool stopping_ = false;
  int running_ = 0;
  int posted_ = 0;
};

struct EmittedEvent {
  std::string name;
  Json payload;
  // True when the event came through emit_or_keep(), false for emit().
  bool kept_until_heard = false;
};

// The application as commands see it: a real worker pool, a main-thread queue that the test
// runs by hand, recorded events and windows registered by label.
class FakeAppHandle : public vintrel_lib::shell::AppHandle {
 public:
  explicit FakeAppHandle(int worker_threads = 4) : workers(worker_threads) {}

  Result<void> emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    // With a failure set, the caller gets the error and nothing is recorded.
    if (emit_failure_) return vintrel_lib::base::fail(*emit_failure_);
    events_.push_back({event, payload});
    return {};
  }

  Result<void> emit_or_keep(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    if (emit_failure_) return vintrel_lib::base::fail(*emit_failure_);
    events_.push_back({event, payload, true});
    return {};
  }

  vintrel_lib::shell::Window* get_window(const std::string& label) override {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }

  void spawn(std::function<void()> task) override { workers.post(std::move(task)); }

  void run_on_main(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    main_queue_.push_back(std::move(fn));
  }

  vintrel_lib::shell::ManagedState& state() override { return state_; }

  // Keeps a plain pointer, so the window must outlive its use through this handle. A second window
  // with the same label takes the place of the first. The map is not under the mutex; register
  // windows before tasks that look them up are running.
  void add_window(vintrel_lib::shell::Window& window) { windows_[window.label()] = &window; }

  // Runs what was queued for the main thread, in order, on the calling thread.
  void run_main_queue() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (main_queue_.empty()) return;
        // Functions are taken one at a time, so one that is queued by another runs in the same
        // call: if A queues B, both have run on return. The lock is released before each call,
        // which is what allows A to queue at all.
        fn = std::move(main_queue_.front());
        main_queue_.pop_front();
      }
      fn();
    }
  }

  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  void fail_emits_with(std::string error) {
    std::lock_guard lock(mutex_);
    emit_failure_ = std::move(error);
  }

  WorkerPool workers;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> emit_failure_;
  std::vector<EmittedEvent> events_;
  std::deque<std::function<void()>> main_queue_;
  std::map<std::string, vintrel_lib::shell::Window*> windows_;
  vintrel_lib::shell::ManagedState state_;
};

// Builds calls and keeps what they were answered with; the answer may come from any thread.
class CallProbe {
 public:
  vintrel_lib::shell::Invocation call(std::string name, Json args = Json::object(),
                                      vintrel_lib::shell::Window* window = nullptr) {
    // The callback holds its own reference to the shared state, so an answer that arrives after
    // the probe is gone still has somewhere to go.
    auto shared = shared_;
    return {std::move(name), std::move(args), window, [shared](Result<Json> answer) {
              {
                std::lock_guard lock(shared->mutex);
                // Later answers are appended too, which lets answer_count() reveal a call that was
                // answered twice.
                shared->answers.push_back(std::move(answer));
              }
              shared->changed.notify_all();
            }};
  }

  int answer_count() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->answers.size());
  }

  // The first answer, waited for; nothing when none came in time.
  std::optional<Result<Json>> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(shared_->mutex);
    // The condition is checked before sleeping, so an answer that came before wait() is found at
    // once. The answer is not removed, and a second wait() returns the same one.
    if (!shared_->changed.wait_for(lock, timeout, [&] { return !shared_->answers.empty(); })) {
      return std::nullopt;
    }
    return shared_->answers.front();
  }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Result<Json>> answers;
  };
  // Shared with the callbacks handed out by call(), so answers to different calls of one probe end
  // up in the same list.
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Collects the log lines of one target while alive, as "LEVEL text".
class LogCapture {
 public:
  explicit LogCapture(std::string target) : sink_(std::make_shared<Sink>(std::move(target))) {
    vintrel_lib::shell::logging::add_sink(sink_);
  }
  ~LogCapture() { vintrel_lib::shell::logging::remove_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }

  void clear() {
    std::lock_guard lock(sink_->lines_mutex);
    sink_->lines.clear();
  }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    explicit Sink(std::string target) : target_(std::move(target)) {}
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // The whole logger name has to match; a target that is merely a prefix of it collects
      // nothing.
      if (std::string_view(msg.logger_name.data(), msg.logger_name.size()) != target_) return;
      std::lock_guard lock(lines_mutex);
      // Built from the raw message, without the sink's pattern, so a line reads like "WARN text"
      // with no time stamp.
      lines.push_back(std::string(level_name(msg.level)) + " " +
                      std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

   private:
    static const char* level_name(spdlog::level::level_enum level) {
      switch (level) {
        case spdlog::level::trace:
          return "TRACE";
        case spdlog::level::debug:
          return "DEBUG";
        case spdlog::level::info:
          return "INFO";
        case spdlog::level::warn:
          return "WARN";
        case spdlog::level::err:
          return "ERROR";
        // Critical messages fall in here as well and show as "OTHER".
        default:
          return "OTHER";
      }
    }
    std::string target_;
  };

  std::shared_ptr<Sink> sink_;
};

}  // namespace vintrel_test
