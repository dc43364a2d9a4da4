/*
 * Turns the callbacks of one download into log lines and page events, with started_ as the only
 * state kept between calls. A reporter serves a single download, since started_ is not reset, and
 * the AppHandle it refers to must outlive it.
 */
#include "commands/updater/download_reporter.hpp"

#include <string>

#include "commands/updater/update_wire.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::commands::updater {

void DownloadReporter::on_chunk(std::uint64_t length, std::optional<std::uint64_t> total) {
  const auto log = shell::logging::get(shell::logging::kUpdater);
  if (!started_) {
    // Set before the emission, so a Started event that failed is not tried again with the next
    // chunk.
    started_ = true;
    log->debug("📡 UPDATER - Download started (size: {})",
               total ? "Some(" + std::to_string(*total) + ")" : std::string("None"));
    if (auto sent = app_.emit(kDownloadEventName, to_json(DownloadStarted{total})); !sent) {
      log->error("❌ UPDATER - Error emitting Started event: {}", sent.error());
    }
  }
  // Thins the line out by the chunk's own length; the events are never thinned.
  if (length % 10000 < 1000) log->debug("📊 UPDATER - Progress: +{} bytes", length);
  if (auto sent = app_.emit(kDownloadEventName, to_json(DownloadProgress{length})); !sent) {
    log->error("❌ UPDATER - Error emitting Progress event: {}", sent.error());
  }
}

// Does not look at started_: a download that ended without a chunk emits Finished with no Started
// before it.
void DownloadReporter::on_finish() {
  const auto log = shell::logging::get(shell::logging::kUpdater);
  log->info("✅ UPDATER - Download finished");
  if (auto sent = app_.emit(kDownloadEventName, to_json(DownloadFinished{})); !sent) {
    log->error("❌ UPDATER - Error emitting Finished event: {}", sent.error());
  }
}

}  // namespace vintrel_lib::commands::updater
