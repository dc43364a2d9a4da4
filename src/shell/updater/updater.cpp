/*
 * Finds a newer release and installs it. The builder checks endpoints, key and version before any
 * request is made, and the Updater it builds asks the endpoints for a manifest. A newer release
 * becomes an UpdateRecord that carries its own key, limits and paths, so download_and_install
 * needs no Updater. HTTPS is required of the endpoints and again of the bundle's address.
 */
#include "shell/updater/updater.hpp"

#include <utility>

#include "build_config.hpp"
#include "config/application_context.hpp"
#include "shell/updater/manifest.hpp"

namespace vintrel_lib::shell::updater {
namespace {

Result<void> require_https(const Url& url) {
  if (url.scheme != "https") {
    return fail("only https addresses are allowed, not " + url.scheme + " (" + url.text + ")");
  }
  return {};
}

}  // namespace

UpdaterConfig configured_updater() {
  // Read now, while the executable on disk is still the running one.
  (void)running_installation();
  UpdaterConfig config;
  config.pubkey = std::string(config::kUpdaterPubkey);
  config.running_version = config::kVersionText;
  if (*config::kUpdateCaFile != '\0') config.ca_file = config::kUpdateCaFile;
  return config;
}

UpdaterBuilder::UpdaterBuilder(UpdaterConfig config) : config_(std::move(config)) {}

// Every address is checked before the list is replaced, so one refusal leaves the earlier list as
// it was.
Result<void> UpdaterBuilder::endpoints(std::vector<Url> urls) {
  for (const auto& url : urls) {
    if (auto allowed = require_https(url); !allowed) return allowed;
  }
  endpoints_ = std::move(urls);
  return {};
}

void UpdaterBuilder::target(std::string target) { target_ = std::move(target); }

// Everything is copied out of the builder, which can therefore build again. A bad key or version
// fails here and not in the middle of a check.
Result<Updater> UpdaterBuilder::build() const {
  if (endpoints_.empty()) return fail("no update endpoint is set");
  auto key = minisign::decode_public_key(config_.pubkey);
  if (!key) return fail(key.error());
  auto running = base::parse_version(config_.running_version);
  if (!running) return fail("the running version is not valid: " + running.error());
  Updater updater;
  updater.endpoints_ = endpoints_;
  updater.target_ = target_;
  updater.public_key_ = key.value();
  updater.running_ = std::move(running.value());
  updater.config_ = config_;
  return updater;
}

Result<std::optional<UpdateRecord>> Updater::check() const {
  std::string failure;
  // Only a failed fetch moves on to the next endpoint. Once a body has arrived its outcome is
  // final, be it an unreadable manifest, a refused address or a release that is not newer.
  for (const auto& endpoint : endpoints_) {
    auto body = https_get(
        {endpoint.text, "application/json", config_.limits.max_manifest_bytes, config_.ca_file});
    if (!body) {
      // Each failure replaces the one before, so the error returned after the loop tells of the
      // last endpoint. The builder refuses an empty list, so there is one to tell of.
      failure = endpoint.text + ": " + body.error();
      continue;
    }
    auto manifest = parse_manifest(body.value(), target_);
    if (!manifest) return fail(manifest.error());
    auto bundle_url = parse_url(manifest.value().url);
    if (!bundle_url) return fail("the update bundle's address is not valid: " + bundle_url.error());
    // This address comes from the manifest, so the check of the endpoints has not covered it. It
    // is tested before the versions are compared: a bad address is an error even when the release
    // is not newer.
    if (auto allowed = require_https(bundle_url.value()); !allowed) {
      return fail("the update bundle's address is refused: " + allowed.error());
    }
    // Success with an empty optional means there is nothing to install, which callers must tell
    // apart from a failure.
    if (!is_newer(manifest.value().version, running_)) return std::optional<UpdateRecord>();
    UpdateRecord record;
    record.version = base::to_string(manifest.value().version);
    record.date = manifest.value().pub_date;
    record.body = std::move(manifest.value().notes);
    record.target = target_;
    record.download_url = bundle_url.value().text;
    record.signature = std::move(manifest.value().signature);
    // The key comes from the builder's configuration and not from the manifest, which supplies
    // only the signature.
    record.public_key = public_key_;
    record.ca_file = config_.ca_file;
    record.installation = config_.installation;
    record.limits = config_.limits;
    return std::optional<UpdateRecord>(std::move(record));
  }
  return fail(failure);
}

Result<void> download_and_install(const UpdateRecord& update, const ChunkCallback& on_chunk,
                                  const std::function<void()>& on_finish) {
  auto bundle = https_get({update.download_url, "application/octet-stream",
                           update.limits.max_bundle_bytes, update.ca_file},
                          on_chunk);
  if (!bundle) return fail(update.download_url + ": " + bundle.error());
  // This marks the end of the download alone: verification and installation are still ahead and
  // may fail.
  if (on_finish) on_finish();

  // Nothing of the download touches the disk before its signature holds.
  auto signature = minisign::decode_signature(update.signature);
  if (!signature) return fail(signature.error());
  if (auto verified = minisign::verify(update.public_key, signature.value(), bundle.value());
      !verified) {
    return verified;
  }
  // A folder set in the record wins; otherwise the running program's is looked up, and a failed
  // lookup ends here with nothing installed.
  auto installation = update.installation ? Result<std::filesystem::path>(*update.installation)
                                          : running_installation();
  if (!installation) return fail(installation.error());
  // The bytes handed over are the same in-memory ones that were just verified; nothing is fetched
  // or read again in between.
  return install_bundle(bundle.value(), installation.value(), update.limits.bundle);
}

}  // namespace vintrel_lib::shell::updater
