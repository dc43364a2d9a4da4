#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/json.hpp"

namespace vintrel_lib::commands::updater {

// The answer of check_for_update; on the wire its keys keep this order and absent values are null.
struct UpdateInfo {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  bool available = false;
};

base::Json to_json(const UpdateInfo& info);

// The payload of "update-download-event".
struct DownloadStarted {
  std::optional<std::uint64_t> content_length;
};
struct DownloadProgress {
  std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};
using UpdateDownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadFinished>;

inline constexpr const char* kDownloadEventName = "update-download-event";

// {"event":"Started","data":{"content_length":N|null}}, {"event":"Progress","data":
// {"chunk_length":N}} or {"event":"Finished"}.
base::Json to_json(const UpdateDownloadEvent& event);

}  // namespace vintrel_lib::commands::updater
