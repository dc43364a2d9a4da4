#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sentry/dsn.hpp"

namespace vintrel_lib::sentry {

// What an answer of the service says about sending further error events.
struct RateLimitAnswer {
  long status = 0;
  std::optional<std::string> retry_after;         // the Retry-After header
  std::optional<std::string> sentry_rate_limits;  // the X-Sentry-Rate-Limits header
};

// How long error events must wait after this answer; nothing when they need not. The service's
// own header wins over Retry-After; a 429 without either waits 60 s.
std::optional<std::chrono::seconds> error_backoff(const RateLimitAnswer& answer);

struct TransportSettings {
  std::size_t queue_capacity = 30;
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds request_timeout{15000};
};

// Sends envelopes one after another on a thread of its own, never on the caller's. Failures stay
// here: nothing of them reaches the program.
class Transport {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Transport(Dsn dsn, TransportSettings settings = {});
  // Closes without waiting for what is still queued.
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Queues one envelope. False when it is dropped: the queue is full, the service asked us to
  // wait, or the transport is closed.
  bool enqueue(std::string envelope);

  // Waits until everything queued has been answered, at most until the deadline. Whether it was.
  bool flush(Clock::time_point deadline);

  // Flushes until the deadline, then abandons what is left, an answer being waited for included.
  // Returns by the deadline (plus a moment to stop a transfer) whatever the service does.
  void close(Clock::time_point deadline);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vintrel_lib::sentry
