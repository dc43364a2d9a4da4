#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vintrel_lib::types {

// The document handed over at launch that the page has not fetched yet.
struct AppState {
  std::mutex mutex;
  std::optional<std::string> startup_file;
};

}  // namespace vintrel_lib::types
