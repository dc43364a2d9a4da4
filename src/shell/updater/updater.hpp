#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/semver.hpp"
#include "shell/result.hpp"
#include "shell/updater/bundle.hpp"
#include "shell/updater/http.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/publish_date.hpp"

namespace vintrel_lib::shell::updater {

// The target whose manifest entry this build reads when none is given; the front end passes the
// same name and the release host names its manifests after it.
#if defined(__x86_64__)
inline constexpr std::string_view kDefaultTarget = "linux-x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kDefaultTarget = "linux-aarch64";
#else
#error "no update target is known for this processor"
#endif

struct UpdaterLimits {
  std::uint64_t max_manifest_bytes = 1ull << 20;
  std::uint64_t max_bundle_bytes = 256ull << 20;
  BundleLimits bundle;
};

struct UpdaterConfig {
  std::string pubkey;           // base64 of the minisign public key's text
  std::string running_version;  // what a release must rank above
  // Certificate authorities in place of the system's, and the folder to replace in place of the
  // running program's: only tests set them.
  std::optional<std::filesystem::path> ca_file;
  std::optional<std::filesystem::path> installation;
  UpdaterLimits limits;
};

// The settings of this build: its public key and its version.
UpdaterConfig configured_updater();

// A release found by a check, with all that its download, verification and installation need.
struct UpdateRecord {
  std::string version;  // semantic-version text
  std::optional<PublishDate> date;
  std::optional<std::string> body;
  std::string target;
  std::string download_url;
  std::string signature;  // as the manifest gave it
  minisign::PublicKey public_key;
  std::optional<std::filesystem::path> ca_file;
  std::optional<std::filesystem::path> installation;
  UpdaterLimits limits;
};

class Updater {
 public:
  // Fetches the manifest from each endpoint in turn until one answers: nothing when its release
  // is not newer than the running version.
  Result<std::optional<UpdateRecord>> check() const;

 private:
  friend class UpdaterBuilder;
  Updater() = default;

  std::vector<Url> endpoints_;
  std::string target_;
  minisign::PublicKey public_key_;
  config::Version running_;
  UpdaterConfig config_;
};

class UpdaterBuilder {
 public:
  explicit UpdaterBuilder(UpdaterConfig config);

  // Replaces the endpoint list; only HTTPS addresses are accepted.
  Result<void> endpoints(std::vector<Url> urls);
  void target(std::string target);
  Result<Updater> build() const;

 private:
  UpdaterConfig config_;
  std::vector<Url> endpoints_;
  std::string target_{kDefaultTarget};
};

// Downloads the release's bundle, reporting each chunk and then the end of the body, verifies
// it against the record's key, and installs it in place of the installation folder.
Result<void> download_and_install(const UpdateRecord& update, const ChunkCallback& on_chunk,
                                  const std::function<void()>& on_finish);

}  // namespace vintrel_lib::shell::updater
