/*
 * Builds the address of the update manifest for the channel saved in the configuration store. The
 * one-argument call supplies the configured release host and forwards to the second overload,
 * which opens the store, reads the raw value, lets channel_from reduce it to a channel name and
 * joins host and manifest name. Missing or misshapen values lead to the stable manifest; a store
 * that cannot be reached or opened is an error.
 */
#include "commands/updater/update_endpoint.hpp"

#include <optional>

#include "base/json.hpp"
#include "build_config.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "shell/modules/store/store_registry.hpp"
#include "shell/updater/updater.hpp"

namespace vintrel_lib::commands::updater {
namespace {

using base::Json;

// Accepts two shapes of the stored value: a bare string, or an object whose "value" field is a
// string, so "beta" and {"value": "beta"} both give "beta". A string is returned as it stands; the
// caller decides whether it names a known channel.
std::string channel_from(const std::optional<Json>& stored, spdlog::logger& log) {
  if (!stored) {
    log.debug("🔍 UPDATER - No updateChannel found in store, using default: stable");
    return "stable";
  }
  log.debug("🔍 UPDATER - Converting value to string: {}", base::to_json_text(*stored));
  if (stored->is_string()) {
    std::string channel = stored->get<std::string>();
    log.debug("🔍 UPDATER - Found direct string value: '{}'", shell::logging::log_text(channel));
    return channel;
  }
  if (stored->is_object()) {
    log.debug("🔍 UPDATER - Found object, looking for 'value' field");
    const auto value = stored->find("value");
    if (value != stored->end() && value->is_string()) {
      std::string channel = value->get<std::string>();
      log.debug("🔍 UPDATER - Found string in 'value' field: '{}'",
                shell::logging::log_text(channel));
      return channel;
    }
    log.debug("🔍 UPDATER - No valid 'value' field found in object, using default: stable");
    return "stable";
  }
  log.debug("🔍 UPDATER - Value is neither string nor object, using default: stable");
  return "stable";
}

}  // namespace

std::string stable_manifest_name() { return std::string(shell::updater::kDefaultTarget) + ".json"; }

std::string beta_manifest_name() { return "beta." + stable_manifest_name(); }

base::Result<std::string> get_update_endpoint(shell::AppHandle& app) {
  return get_update_endpoint(app, config::kReleaseHost);
}

base::Result<std::string> get_update_endpoint(shell::AppHandle& app,
                                              std::string_view release_host) {
  const auto registry = app.state().try_get<shell::modules::StoreRegistry>();
  if (!registry) return base::fail("Unable to access store: the store module is not running");
  auto store = registry->open("configuration.json");
  if (!store) return base::fail("Unable to access store: " + store.error());

  const auto log = shell::logging::get(shell::logging::kUpdater);
  log->debug("🔍 UPDATER - Checking store for updateChannel...");
  const std::optional<Json> stored = store.value()->get("updateChannel");
  // stored is an optional of its own, so the store handle can be let go before the rest of the
  // work.
  store.value().reset();
  log->debug("🔍 UPDATER - Raw store value: {}",
             stored ? "Some(" + base::to_json_text(*stored) + ")" : std::string("None"));
  const std::string channel = channel_from(stored, *log);
  log->debug("🔍 UPDATER - Final channel: '{}'", shell::logging::log_text(channel));

  std::string host(release_host);
  // One trailing slash is dropped because the join below adds its own. The emptiness test must
  // come first, since back() on an empty string is undefined.
  if (!host.empty() && host.back() == '/') host.pop_back();
  std::string endpoint;
  // The match is exact: "Beta" takes the other branch, is logged as unknown and gets the stable
  // manifest.
  if (channel == "beta") {
    endpoint = host + "/" + beta_manifest_name();
  } else {
    if (channel != "stable") {
      log->warn("⚠️ UPDATER - Unknown channel '{}', defaulting to stable/macos",
                shell::logging::log_text(channel));
    }
    endpoint = host + "/" + stable_manifest_name();
  }
  log->info("🌐 UPDATER - Using endpoint: {} (channel: {}, platform: macos, macOS: true)", endpoint,
            shell::logging::log_text(channel));
  return endpoint;
}

}  // namespace vintrel_lib::commands::updater
