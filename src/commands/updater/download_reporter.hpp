#pragma once

#include <cstdint>
#include <optional>

#include "shell/app_handle.hpp"

namespace vintrel_lib::commands::updater {

// The chunk and finish callbacks of one download: they log and emit "update-download-event".
// A failed emission is logged and the download goes on.
class DownloadReporter {
 public:
  explicit DownloadReporter(shell::AppHandle& app) : app_(app) {}

  // Started once, before the first chunk's Progress; then one Progress per chunk.
  void on_chunk(std::uint64_t length, std::optional<std::uint64_t> total);
  void on_finish();

 private:
  shell::AppHandle& app_;
  bool started_ = false;
};

}  // namespace vintrel_lib::commands::updater
