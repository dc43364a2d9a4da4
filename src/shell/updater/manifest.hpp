#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/semver.hpp"
#include "shell/updater/publish_date.hpp"

namespace vintrel_lib::shell::updater {

// What a release manifest says about one target.
struct Manifest {
  base::Version version;
  std::optional<std::string> notes;
  std::optional<PublishDate> pub_date;
  std::string url;
  std::string signature;
};

// Reads the manifest's JSON: `version` (required), `notes` and `pub_date` (optional), and the
// bundle's `url` and `signature` from the entry of `platforms` named by the target, or from the
// top level when there is no `platforms`. Unknown keys are ignored.
Result<Manifest> parse_manifest(std::string_view text, const std::string& target);

// Whether the release ranks strictly above the running version.
bool is_newer(const base::Version& release, const base::Version& running);

}  // namespace vintrel_lib::shell::updater
