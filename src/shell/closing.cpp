/*
 * Counts background tasks and bounds how long closing waits for them. A tracked task holds a
 * ticket whose destruction lowers the count under the tracker's mutex, and the drop to zero wakes
 * wait_idle. finish_native_work repeats that wait in short steps, moving its deadline whenever the
 * gauge changes. Separately, the pages' JSON answers are folded into the most pressing outcome.
 */
#include "shell/closing.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "base/json.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::shell {
namespace {

// Counts its task as finished when it goes away, whether the task ran or not.
class Ticket {
 public:
  explicit Ticket(std::function<void()> done) : done_(std::move(done)) {}
  // A copy would call done_ again and lower the count twice for one task.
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
  // Shared because std::function needs a copyable callable; the count falls when the last copy
  // lets go. The callback holds a bare pointer, so the tracker must outlive its tasks.
  auto ticket = std::make_shared<Ticket>([this] { finished(); });
  return [ticket = std::move(ticket), task = std::move(task)]() mutable {
    task();
    // Frees what the task captured before the count falls, so a waiter does not wake while this
    // closure still holds it.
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

// On a tie a stays, so the first reason among equal kinds is kept.
PageOutcome worse_outcome(PageOutcome a, PageOutcome b) {
  // Declared from the least to the most pressing.
  return static_cast<int>(b.kind) > static_cast<int>(a.kind) ? b : a;
}

PageOutcome read_page_outcome(const std::string& answers) {
  static const std::map<std::string, PageOutcome::Kind> kinds = {
      {"saved", PageOutcome::Kind::saved},
      {"unsaved", PageOutcome::Kind::unsaved},
      {"discarded", PageOutcome::Kind::discarded},
      {"kept", PageOutcome::Kind::kept},
  };
  // With exceptions off, malformed text yields a discarded value, which is no array and so gives
  // the outcome none.
  const Json list = Json::parse(answers, nullptr, false);
  PageOutcome outcome;
  if (!list.is_array()) return outcome;
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    const auto kind = kinds.find(entry.value("outcome", ""));
    if (kind == kinds.end()) continue;
    const auto reason = entry.find("reason");
    outcome = worse_outcome(outcome, {kind->second, reason != entry.end() && reason->is_string()
                                                        ? reason->get<std::string>()
                                                        : std::string()});
  }
  return outcome;
}

bool finish_native_work(WorkTracker& work, const ProgressGauge& gauge,
                        std::chrono::steady_clock::time_point since,
                        std::chrono::milliseconds bound) {
  // How often the gauge is read while the work runs.
  constexpr std::chrono::milliseconds kLook{200};
  auto last_move = since;
  auto reading = gauge();
  for (;;) {
    const auto deadline = last_move + bound;
    // With a 15 s bound and the last move seen at 4 s, the deadline is 19 s; until then the wait
    // ends about every 200 ms to read the gauge.
    if (work.wait_idle(std::min(deadline, std::chrono::steady_clock::now() + kLook))) return true;
    const auto now = std::chrono::steady_clock::now();
    if (const auto read = gauge(); read != reading) {
      reading = read;
      last_move = now;
    } else if (now >= deadline) {
      break;
    }
  }
  logging::get(logging::kApp)
      ->warn(
          "⚠️ APP - Closing cut short after {} s without progress: {} native task(s) still "
          "running",
          std::chrono::duration<double>(bound).count(), work.running());
  return false;
}

}  // namespace vintrel_lib::shell
