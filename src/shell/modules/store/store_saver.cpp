/*
 * Runs one thread that sleeps until the earliest planned save is due, then saves that store with
 * the lock released. Callers add entries under the same lock and wake the thread, which then looks
 * at the whole map again.
 */
#include "shell/modules/store/store_saver.hpp"

#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "shell/modules/store/store.hpp"

namespace vintrel_lib::shell::modules {

// The thread uses the other members at once, so thread_ must stay declared last, after they are
// built.
StoreSaver::StoreSaver() : thread_([this] { run(); }) {}

StoreSaver::~StoreSaver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// The first change not yet saved decides the time; later ones ride along with it.
void StoreSaver::schedule(std::shared_ptr<Store> store, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  Store* key = store.get();
  // With a delay of 100 ms, changes at 0 and 60 ms give one save, due at 100 ms.
  if (pending_.contains(key)) return;
  pending_.emplace(key, Pending{std::move(store), std::chrono::steady_clock::now() + delay});
  ++planned_;
  wake_.notify_all();
}

std::uint64_t StoreSaver::saves_planned() const {
  std::lock_guard lock(mutex_);
  return planned_;
}

void StoreSaver::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto next = pending_.begin();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second.due < next->second.due) next = it;
    }
    if (std::chrono::steady_clock::now() < next->second.due) {
      wake_.wait_until(lock, next->second.due);
      continue;
    }
    std::shared_ptr<Store> store = std::move(next->second.store);
    // Erased before the save, so a change made during the write can plan another.
    pending_.erase(next);
    lock.unlock();
    if (auto saved = store->save_if_changed(); !saved) {
      logging::get(kStoreLogTarget)
          ->error("failed to save store {}: {}", logging::log_text(store->name()),
                  logging::log_text(saved.error()));
    }
    lock.lock();
  }
}

}  // namespace vintrel_lib::shell::modules
