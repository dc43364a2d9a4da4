#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vintrel_lib {
inline namespace base {

// A semantic version (semver 2.0): MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty when none
  std::vector<std::string> build;        // build metadata identifiers, empty when none

  bool operator==(const Version&) const = default;
};

// Parses the text strictly: three numbers without leading zeros, no prefix such as "v", no
// surrounding blanks, non-empty identifiers of [0-9A-Za-z-].
base::Result<Version> parse_version(std::string_view text);

// Precedence as semver 2.0 defines it: numbers, then pre-release (a version with one ranks
// lower); build metadata does not count.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

// The version's text, as it would be parsed back.
std::string to_string(const Version& version);

}  // namespace base
}  // namespace vintrel_lib
