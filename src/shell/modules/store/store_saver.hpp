#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vintrel_lib::shell::modules {

class Store;

// Automatic saving, on a thread of its own: a store is saved once its delay has passed after
// the first change not yet saved; later changes ride along with that save.
class StoreSaver {
 public:
  StoreSaver();
  ~StoreSaver();
  StoreSaver(const StoreSaver&) = delete;
  StoreSaver& operator=(const StoreSaver&) = delete;

  void schedule(std::shared_ptr<Store> store, std::chrono::milliseconds delay);

  // How many saves have been planned since the saver started.
  std::uint64_t saves_planned() const;

 private:
  struct Pending {
    std::shared_ptr<Store> store;
    std::chrono::steady_clock::time_point due;
  };

  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Store*, Pending> pending_;
  std::uint64_t planned_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vintrel_lib::shell::modules
