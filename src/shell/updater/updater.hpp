#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/semver.hpp"
#include "shell/updater/bundle.hpp"
#include "shell/updater/http.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/publish_date.hpp"

namespace vintrel_lib::shell::updater {

// The release host publishes one build per processor, named by its target.
struct ProcessorTarget {
  std::string_view processor;  // as `uname -m` names it
  std::string_view target;
};

inline constexpr ProcessorTarget kProcessorTargets[] = {
    {"x86_64", "linux-x86_64"},
    {"aarch64", "linux-aarch64"},
};

// The target of a processor; empty for one that no release is built for.
constexpr std::string_view target_for_processor(std::string_view processor) {
  for (const auto& known : kProcessorTargets) {
    if (known.processor == processor) return known.target;
  }
  return {};
}

// The processor this program's code was compiled for, which its update must run on too.
#if defined(__x86_64__)
inline constexpr std::string_view kBuildProcessor = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kBuildProcessor = "aarch64";
#else
inline constexpr std::string_view kBuildProcessor = "";
#endif

// The one update target of this build: the manifests are named after it, the updater reads its
// entry, and the page is given it to ask for.
inline constexpr std::string_view kDefaultTarget = target_for_processor(kBuildProcessor);
static_assert(!kDefaultTarget.empty(), "no update target is known for this processor");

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
  base::Version running_;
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
