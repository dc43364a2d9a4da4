/*
 * Checks for an update and installs it in two separate calls, linked by the PendingUpdate slot in
 * the application state. A check builds an updater from the endpoint and settings, stores the
 * record it finds and answers with JSON; the install takes that record out, clears old staging
 * folders, then downloads with a DownloadReporter relaying progress. A check must therefore have
 * stored a record before an install can succeed.
 */
#include "commands/updater/update_commands.hpp"

#include <utility>

#include "build_config.hpp"
#include "commands/updater/download_reporter.hpp"
#include "commands/updater/interrupted_updates.hpp"
#include "commands/updater/pending_update.hpp"
#include "commands/updater/update_endpoint.hpp"
#include "commands/updater/update_wire.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::commands::updater {
namespace {

std::shared_ptr<spdlog::logger> logger() { return shell::logging::get(shell::logging::kUpdater); }

// Logs the failure line and gives the message that rejects the call.
base::Error failed(const std::string& message) {
  logger()->error("❌ UPDATER - {}", shell::logging::log_text(message));
  return base::fail(message);
}

// A slot that is missing or poisoned is skipped: the answer does not change.
void keep_pending(shell::AppHandle& app, const UpdateRecord& record) {
  const auto slot = app.state().try_get<PendingUpdate>();
  if (!slot) return;
  bool stored = false;
  {
    std::lock_guard lock(slot->mutex);
    // Returning here keeps the found update out of the slot, though the page is still told about
    // it; the install then fails on the same flag.
    if (slot->poisoned) return;
    try {
      slot->update = record;
      stored = true;
    } catch (...) {
      // Copying the record can throw part-way and leave it half assigned, so the slot is marked
      // instead of letting the exception reach the check.
      slot->poisoned = true;
    }
  }
  // Logged after the lock is released, which is why the result is carried out in `stored`.
  if (stored) logger()->debug("💾 UPDATER - Update stored in memory");
}

UpdateInfo info_of(const UpdateRecord& record) {
  UpdateInfo info;
  info.version = record.version;
  // Without a date in the record, info.date keeps its default.
  if (record.date) info.date = shell::updater::date_text(*record.date);
  info.body = record.body;
  info.available = true;
  return info;
}

}  // namespace

CheckSettings configured_check() {
  return {std::string(config::kReleaseHost), shell::updater::configured_updater()};
}

base::Result<base::Json> check_for_update(shell::AppHandle& app,
                                          const std::optional<std::string>& target) {
  return check_for_update(app, target, configured_check());
}

base::Result<base::Json> check_for_update(shell::AppHandle& app,
                                          const std::optional<std::string>& target,
                                          const CheckSettings& settings) {
  const auto log = logger();
  log->info("🔍 UPDATER - Checking for updates...");
  auto endpoint = get_update_endpoint(app, settings.release_host);
  if (!endpoint) return base::fail(endpoint.error());
  auto url = shell::updater::parse_url(endpoint.value());
  // This and the other plain fail calls return without an error line here; those through failed()
  // are logged as well.
  if (!url) return base::fail("Invalid update URL: " + url.error());

  shell::updater::UpdaterBuilder builder(settings.updater);
  if (auto set = builder.endpoints({url.value()}); !set) {
    return base::fail("Error setting endpoints: " + set.error());
  }
  if (target) {
    log->debug("🎯 UPDATER - Target specified: {}", shell::logging::log_text(*target));
    builder.target(*target);
  }
  auto updater = builder.build();
  if (!updater) return failed("Error building updater: " + updater.error());

  auto outcome = updater.value().check();
  if (!outcome) return failed("Error checking for updates: " + outcome.error());
  if (!outcome.value()) {
    log->info("ℹ️ UPDATER - No update available");
    // A default UpdateInfo is the answer for no update. The slot is not touched, so a record kept
    // by an earlier check stays installable.
    return to_json(UpdateInfo{});
  }
  const UpdateRecord& record = *outcome.value();
  log->info("✅ UPDATER - Update available: v{}", shell::logging::log_text(record.version));
  // Stored before the answer is built, so the record is already in place when the page learns of
  // the update.
  keep_pending(app, record);
  return to_json(info_of(record));
}

base::Result<void> download_and_install_update(shell::AppHandle& app) {
  const auto log = logger();
  log->info("📥 UPDATER - Starting download and installation...");
  const auto slot = app.state().try_get<PendingUpdate>();
  if (!slot) return base::fail("Update state not initialized");
  std::optional<UpdateRecord> record;
  {
    std::lock_guard lock(slot->mutex);
    if (slot->poisoned) return base::fail("Unable to access pending update");
    // Taking the record out lets the download run without the lock and gives it to one call only:
    // a second install finds the slot empty. It is not put back on failure, so a retry needs a new
    // check.
    record = std::exchange(slot->update, std::nullopt);
  }
  if (!record) return base::fail("No pending update. Please check for updates first.");
  log->info("🚀 UPDATER - Installing version: {}", shell::logging::log_text(record->version));
  // What an earlier update killed part-way left would otherwise stay beside it for good.
  if (record->installation) {
    remove_interrupted_updates(*record->installation);
  } else {
    remove_interrupted_updates();
  }

  // Lives in this frame and is captured by reference, so the callbacks may run only while
  // download_and_install does.
  DownloadReporter reporter(app);
  auto installed = shell::updater::download_and_install(
      *record,
      [&reporter](std::uint64_t length, std::optional<std::uint64_t> total) {
        reporter.on_chunk(length, total);
      },
      [&reporter] { reporter.on_finish(); });
  if (!installed) return failed("Installation error: " + installed.error());
  log->info("🎉 UPDATER - Installation completed successfully");
  return {};
}

}  // namespace vintrel_lib::commands::updater
