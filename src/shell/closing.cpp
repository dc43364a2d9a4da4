#include "shell/closing.hpp"

#include <memory>
#include <utility>

#include "shell/logging.hpp"

namespace vintrel_lib::shell {
namespace {

// Counts its task as finished when it goes away, whether the task ran or not.
class Ticket {
 public:
  explicit Ticket(std::function<void()> done) : done_(std::move(done)) {}
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  ~Ticket() { done_(); }

 private:
  std::function<void()> done_;
};

}  // namespace

std::function<void()> WorkTracker::track(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto ticket = std::make_shared<Ticket>([this] { finished(); });
  return [ticket = std::move(ticket), task = std::move(task)]() mutable {
    task();
    task = nullptr;
    ticket.reset();
  };
}

void WorkTracker::finished() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool WorkTracker::wait_idle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return running_ == 0; });
}

std::size_t WorkTracker::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool finish_native_work(WorkTracker& work, std::chrono::steady_clock::time_point deadline) {
  if (work.wait_idle(deadline)) return true;
  logging::get(logging::kApp)
      ->warn("⚠️ APP - Closing cut short after {} s: {} native task(s) still running",
             kCloseBound.count(), work.running());
  return false;
}

}  // namespace vintrel_lib::shell
