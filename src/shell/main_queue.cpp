#include "shell/main_queue.hpp"

#include <glib.h>

#include <utility>

namespace vintrel_lib::shell {

void MainQueue::post(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(fn));
    schedule = !std::exchange(scheduled_, true);
  }
  // Always deferred to the loop, never run inline, so that posts from the main thread keep
  // their order with posts from workers.
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self) {
  auto* queue = static_cast<MainQueue*>(self);
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(queue->mutex_);
      if (queue->pending_.empty()) {
        queue->scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      next = std::move(queue->pending_.front());
      queue->pending_.pop_front();
    }
    next();
  }
}

}  // namespace vintrel_lib::shell
