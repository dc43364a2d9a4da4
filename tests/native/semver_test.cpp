/*
 * Runs version texts through the parser and checks three things: the parts it extracts, the texts
 * it refuses and the order it gives to parsed versions. Accepted texts are also printed back and
 * must come out unchanged. The ordering tests depend on the parser, since their inputs are parsed
 * first.
 */
#include <gtest/gtest.h>

#include "base/semver.hpp"

namespace {

using vintrel_lib::base::compare_precedence;
using vintrel_lib::base::parse_version;
using vintrel_lib::base::Version;

TEST(ParseVersion, AcceptsSemanticVersions) {
  struct Case {
    const char* text;
    // Filled in as the three numbers, then the pre-release identifiers, then the build
    // identifiers. Identifiers are kept as text, which is how "007" keeps its zeros.
    Version expected;
  } cases[] = {
      {"0.1.39", {0, 1, 39, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-0a", {1, 0, 0, {"0a"}, {}}},
      {"1.0.0+build.007", {1, 0, 0, {}, {"build", "007"}}},
      {"1.0.0-alpha+001", {1, 0, 0, {"alpha"}, {"001"}}},
      {"1.0.0-rc.1+build-5", {1, 0, 0, {"rc", "1"}, {"build-5"}}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_version(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.expected) << c.text;
    EXPECT_EQ(to_string(parsed.value()), c.text);
  }
}

TEST(ParseVersion, RejectsAnythingElse) {
  // Leading zeros are refused in the three numbers and in an all-digit pre-release identifier such
  // as 01, though 0a and build 007 are accepted above. The last entry is 2^64, one more than the
  // largest number that fits.
  const char* cases[] = {
      "0.1",         "v0.1.39",   "0.1.39-",    "01.1.1",   "1.01.1",    "1.1.01",
      "1.0.0-01",    "1.0.0+",    "1.0.0-a..b", "1.0.0-a.", "1.0.0-a_b", " 0.1.39",
      "0.1.39 ",     "",          "1.2.3.4",    "1..3",     "1.2.",      "1.2.-3",
      "1.0.0-a+b+c", "1.0.0+a+b", "a.b.c",      "+1.2.3",   "1.2.3-é",   "18446744073709551616.0.0",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_version(text).ok()) << '"' << text << '"';
}

TEST(ComparePrecedence, OrdersVersionsLikeSemver) {
  // Each entry ranks strictly below the next.
  const char* ascending[] = {
      "0.1.9",
      "0.1.39",
      "0.1.40",
      "0.2.0",
      "1.0.0-0",
      "1.0.0-9",
      "1.0.0-10",
      "1.0.0-99999999999999999999",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "2.0.0",
      "2.1.0",
      "2.1.1",
      "10.0.0",
  };
  // Neighbours are compared in both directions, 19 pairs from 20 entries. The pre-release
  // 99999999999999999999 is above 2^64, so numeric identifiers must be ordered without squeezing
  // them into 64 bits.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto low = parse_version(ascending[i]), high = parse_version(ascending[i + 1]);
    ASSERT_TRUE(low.ok() && high.ok()) << ascending[i] << " " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(low.value(), high.value()), std::strong_ordering::less)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(high.value(), low.value()), std::strong_ordering::greater)
        << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(ComparePrecedence, IgnoresBuildMetadata) {
  auto a = parse_version("1.0.0+a").value(), b = parse_version("1.0.0+b").value();
  EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::equal);
  // Equality and precedence differ on purpose: == also compares the build part, so equal rank does
  // not mean equal versions.
  EXPECT_FALSE(a == b);
  auto pre_a = parse_version("1.0.0-rc.1+x").value(), pre_b = parse_version("1.0.0-rc.1").value();
  EXPECT_EQ(compare_precedence(pre_a, pre_b), std::strong_ordering::equal);
}

}  // namespace
