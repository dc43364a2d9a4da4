/*
 * Gives tests of start-up code an application handle, a record of the log and a scratch directory.
 * The handle runs spawned and main-thread work on the calling thread before the call returns, and
 * records events without a lock, so it is meant for use from one thread. The log record does lock,
 * as log lines may be written from elsewhere. The log record and the directory are set up on
 * construction and undone on destruction, so a test just keeps them in scope.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/logging.hpp"

namespace vintrel_test {

namespace base = vintrel_lib::base;
namespace shell = vintrel_lib::shell;

// An application handle that records emitted events and runs tasks at once.
class FakeApp : public shell::AppHandle {
 public:
  struct Emitted {
    std::string event;
    base::Json payload;
    bool kept_until_heard = false;
  };

  base::Result<void> emit(const std::string& event, const base::Json& payload) override {
    // A failed emission leaves emitted as it was.
    if (emit_error) return base::fail(*emit_error);
    emitted.push_back({event, payload});
    return {};
  }
  base::Result<void> emit_or_keep(const std::string& event, const base::Json& payload) override {
    if (emit_error) return base::fail(*emit_error);
    emitted.push_back({event, payload, true});
    return {};
  }
  // No label is ever found, so code under test takes its path for a missing window.
  shell::Window* get_window(const std::string&) override { return nullptr; }
  // Nested tasks run inside the outer one instead of after it, which differs from a queue.
  void spawn(std::function<void()> task) override { task(); }
  void run_on_main(std::function<void()> fn) override { fn(); }
  shell::ManagedState& state() override { return managed; }

  std::vector<Emitted> emitted;
  std::optional<std::string> emit_error;  // when set, every emission fails with it
  shell::ManagedState managed;
};

// Records every log line written while it lives.
class CapturedLog {
 public:
  struct Line {
    std::string target;
    spdlog::level::level_enum level;
    std::string message;
  };

  CapturedLog() : sink_(std::make_shared<Sink>()) { shell::logging::add_sink(sink_); }
  ~CapturedLog() { shell::logging::remove_sink(sink_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }

  // The messages of one target, in order.
  std::vector<std::string> messages(const std::string& target) const {
    std::vector<std::string> out;
    // Works on the copy from lines(), so the sink is not locked while the messages are filtered.
    for (const auto& line : lines()) {
      if (line.target == target) out.push_back(line.message);
    }
    return out;
  }

  // All messages, in order, whatever their target.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) out.push_back(line.message);
    return out;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // The strings are copied because the message just refers to text that need not outlive this
      // call.
      lines.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
    mutable std::mutex lines_mutex;
    std::vector<Line> lines;
  };
  std::shared_ptr<Sink> sink_;
};

// A fresh directory, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-test-XXXXXX").string();
    // mkdtemp() replaces the six X characters in place and creates the directory, so it needs a
    // writable string, and the path is taken from it afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    // The overload with an error code does not throw when something cannot be removed, which
    // matters in a destructor.
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vintrel_test
