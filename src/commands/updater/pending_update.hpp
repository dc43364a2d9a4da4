#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vintrel_lib::commands::updater {

// A release found by a check, with what the install needs to fetch and verify it.
struct UpdateRecord {
  std::string version;
  std::string date;
  std::string body;
  std::string download_url;
  std::string signature;
};

// The update found by the last check that found one; the install takes it out.
struct PendingUpdate {
  std::mutex mutex;
  std::optional<UpdateRecord> update;
};

}  // namespace vintrel_lib::commands::updater
