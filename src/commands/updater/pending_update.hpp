#pragma once

#include <mutex>
#include <optional>

#include "shell/updater/updater.hpp"

namespace vintrel_lib::commands::updater {

using UpdateRecord = shell::updater::UpdateRecord;

// The update found by the last check that found one; the install takes it out. The mutex is held
// only to put a record in or take it out.
struct PendingUpdate {
  std::mutex mutex;
  // Set when a holder failed half-way through a change, after which the content is not trusted.
  bool poisoned = false;
  std::optional<UpdateRecord> update;
};

}  // namespace vintrel_lib::commands::updater
