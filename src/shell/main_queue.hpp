#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace vintrel_lib::shell {

// Carries work from any thread to the GLib main loop, run strictly in the order it was posted:
// an async command's events are queued before its answer, so the page sees them first.
class MainQueue {
 public:
  void post(std::function<void()> fn);

 private:
  static int drain(void* self);

  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  bool scheduled_ = false;
};

}  // namespace vintrel_lib::shell
