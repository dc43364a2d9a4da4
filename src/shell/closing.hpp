#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vintrel_lib::shell {

// How long closing waits for a save that makes no progress at all: a save that goes on, however
// long the document takes, is waited for; one that has stopped this long is stuck (a hung disk or
// page) and must not keep the process alive.
inline constexpr std::chrono::milliseconds kStallBound{15000};

// Reads how far the work has got; any change of the reading counts as progress.
using ProgressGauge = std::function<std::uint64_t()>;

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

// What became of a page's changes when it was asked to close, as the page answered.
struct PageOutcome {
  enum class Kind { none, saved, unsaved, discarded, kept };
  Kind kind = Kind::none;
  std::string reason;
};

// The page's answers to a close (a JSON list, one entry per task it held the close for),
// as one: a kept window wins, then changes lost, then saved; entries that say nothing are skipped.
PageOutcome read_page_outcome(const std::string& answers);

// The worse of two pages' outcomes, as read_page_outcome weighs them.
PageOutcome worse_outcome(PageOutcome a, PageOutcome b);

// The last step of closing, once the event loop has ended: waits for the native work still
// running while the gauge moves, and gives up once it has not moved for `bound`, counted from
// `since` or its last move. False, after logging what was cut short, when some is left.
bool finish_native_work(WorkTracker& work, const ProgressGauge& gauge,
                        std::chrono::steady_clock::time_point since,
                        std::chrono::milliseconds bound = kStallBound);

}  // namespace vintrel_lib::shell
