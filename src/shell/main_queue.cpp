#include "shell/main_queue.hpp"

#include <glib.h>

namespace vintrel_lib::shell {

void MainQueue::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(fn));
  if (!scheduled_) {
    scheduled_ = true;
    g_main_context_invoke(nullptr, &MainQueue::drain, this);
  }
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
