#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace vintrel_lib::shell {

// How long closing may take, from the request to the end of the process: enough for a large
// document to be saved, short enough that a hung page or disk cannot keep the process alive.
inline constexpr std::chrono::seconds kCloseBound{5};

// Counts the tasks handed to the async runtime until they have run, so that the process ends only
// once the work they carry, a document's write above all, is done.
class WorkTracker {
 public:
  // The task, counted as running from now until it has returned or has been dropped unrun.
  std::function<void()> track(std::function<void()> task);

  // Waits until no tracked task is left or the deadline has passed; true when none is left.
  bool wait_idle(std::chrono::steady_clock::time_point deadline);

  std::size_t running() const;

 private:
  void finished();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

// The last step of closing, once the event loop has ended: waits for the native work still
// running until the deadline. False, after logging what was cut short, when some is left.
bool finish_native_work(WorkTracker& work, std::chrono::steady_clock::time_point deadline);

}  // namespace vintrel_lib::shell
