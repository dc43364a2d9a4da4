#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vintrel_lib::types {

// The document handed over at launch that the page has not fetched yet.
struct AppState {
  std::mutex mutex;
  std::optional<std::string> startup_file;

  // Replaces whatever path was pending.
  void store_startup_file(std::string path) {
    std::lock_guard lock(mutex);
    startup_file = std::move(path);
  }

  // Reads the pending path and empties the slot in one critical section.
  std::optional<std::string> take_startup_file() {
    std::lock_guard lock(mutex);
    return std::exchange(startup_file, std::nullopt);
  }
};

}  // namespace vintrel_lib::types
