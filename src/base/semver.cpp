/*
 * Turns version text into three numbers and two lists of identifiers, ranks such versions and
 * writes them back as text. Parsing cuts off the build metadata, then the pre-release, then splits
 * the rest at its dots, and checks each piece on its own. Ranking and writing rely on what parsing
 * has refused, such as empty identifiers and leading zeros.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <charconv>

namespace vintrel_lib {
inline namespace base {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Gives at least one part and keeps empty ones, so "1..2" becomes "1", "" and "2" and the callers
// can refuse the gap. The parts are views into the caller's text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  while (true) {
    auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

base::Result<std::uint64_t> parse_number(std::string_view s, const char* what) {
  if (s.empty() || !all_digits(s)) return base::fail(std::string("invalid ") + what + " number");
  if (s.size() > 1 && s[0] == '0') {
    return base::fail(std::string("leading zero in ") + what + " number");
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Only digits get this far, so what fails here is a value past 64 bits, such as
  // 18446744073709551616.
  if (error != std::errc() || end != s.data() + s.size()) {
    return base::fail(std::string(what) + " number is too large");
  }
  return value;
}

base::Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> identifiers;
  for (auto part : split_dots(s)) {
    if (part.empty()) return base::fail(std::string("empty ") + what + " identifier");
    if (!std::all_of(part.begin(), part.end(), is_identifier_char)) {
      return base::fail(std::string("invalid character in ") + what + " identifier");
    }
    // "01" is refused while "0" and "0a" pass. Build metadata may hold "01", as it is never
    // compared as a number.
    if (pre_release && part.size() > 1 && part[0] == '0' && all_digits(part)) {
      return base::fail("leading zero in numeric pre-release identifier");
    }
    identifiers.emplace_back(part);
  }
  return identifiers;
}

// Two numbers compare by value, so 9 is below 10; a number ranks below a word, so 99 is below
// "alpha"; two words compare by character code, so "Beta" is below "alpha".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_numeric = all_digits(a), b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros the longer number is the larger; this also holds past 64 bits.
    if (auto by_length = a.size() <=> b.size(); by_length != 0) return by_length;
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    // An empty out marks the first part, which holds because parsed identifiers are never empty.
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

}  // namespace

base::Result<Version> parse_version(std::string_view text) {
  Version version;
  std::string_view core = text;
  std::string_view pre, build;
  bool has_pre = false, has_build = false;
  // The '+' must be looked for before the '-', because build metadata may contain hyphens:
  // "1.0.0+a-b" has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    // The flag tells "1.0.0+", which is refused for its empty identifier, from "1.0.0", which has
    // no build part.
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto numbers = split_dots(core);
  if (numbers.size() != 3)
    return base::fail("expected three version numbers in '" + std::string(text) + "'");
  const char* names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], names[i]);
    if (!number) return base::fail(number.error() + " in '" + std::string(text) + "'");
    *fields[i] = number.value();
  }
  if (has_pre) {
    auto identifiers = parse_identifiers(pre, true);
    if (!identifiers) return base::fail(identifiers.error() + " in '" + std::string(text) + "'");
    version.pre_release = std::move(identifiers.value());
  }
  if (has_build) {
    auto identifiers = parse_identifiers(build, false);
    if (!identifiers) return base::fail(identifiers.error() + " in '" + std::string(text) + "'");
    version.build = std::move(identifiers.value());
  }
  return version;
}

// Versions that differ only in build metadata are equal here, though operator== tells them apart.
std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  bool a_release = a.pre_release.empty(), b_release = b.pre_release.empty();
  if (a_release || b_release) {
    // The release itself ranks above each of its pre-releases.
    if (a_release == b_release) return std::strong_ordering::equal;
    return a_release ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list ranks higher: 1.0.0-alpha is below
  // 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string to_string(const Version& version) {
  std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
  if (!version.pre_release.empty()) out.append("-").append(join(version.pre_release));
  if (!version.build.empty()) out.append("+").append(join(version.build));
  return out;
}

}  // namespace base
}  // namespace vintrel_lib
