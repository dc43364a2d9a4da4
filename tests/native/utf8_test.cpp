// Well-formed UTF-8: which bytes are, and how the others are read.
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/log_text.hpp"

namespace {

using vintrel_lib::base::is_utf8;
using vintrel_lib::base::lossy_utf8;
using vintrel_lib::shell::logging::debug_quoted;

TEST(IsUtf8, TellsUtf8FromOtherBytes) {
  struct Case {
    const char* what;
    // A std::string rather than a C string, so that the NUL row can carry all three of its bytes
    // through an explicit length.
    std::string text;
    bool utf8;
  };
  // The rows sit on both sides of the limits: F4 8F BF BF is U+10FFFF and passes, while F4 90 80
  // 80 would be U+110000 and fails. The lone continuation byte comes ninth, after eight ASCII
  // bytes, so a check that takes eight bytes at a time must still look at the rest.
  const std::vector<Case> cases = {
      {"nothing", "", true},
      {"ASCII longer than a word", "The quick brown fox jumps over the lazy dog", true},
      {"two, three and four bytes", "caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
       true},
      {"a NUL", std::string("a\0b", 3), true},
      {"a lone continuation byte", "abcdefgh\x80", false},
      {"an overlong slash", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short at the end", "caf\xC3", false},
      {"a lead byte without its continuation", "\xE2\x28\xA1", false},
      {"a Latin-1 byte", "caf\xE9 au lait", false},
  };
  for (const auto& [what, text, utf8] : cases) EXPECT_EQ(is_utf8(text), utf8) << what;
}

// One replacement stands for the longest prefix that could still begin a character. E2 82 is such
// a prefix and gives one U+FFFD; in ED A0 80, A0 cannot follow ED, so each of the three bytes
// gives its own.
TEST(LossyUtf8, ReplacesEachInvalidSequenceOnce) {
  struct Case {
    // Some literals are split after a hex escape because a following "a" or "b" would be read as
    // another hex digit.
    std::string input;
    std::string expected;
    bool valid;
  } cases[] = {
      {"plain", "plain", true},
      {"été", "été", true},
      {"a\xff"
       "b",
       "a\uFFFDb", false},
      {"\xe2\x82", "\uFFFD", false},  // a truncated sequence is one error
      {"\xe2\x82"
       "a",
       "\uFFFDa", false},
      {"\xc0\xaf", "\uFFFD\uFFFD", false},                      // overlong forms are not characters
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", false},            // nor are surrogates
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", false},  // beyond U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.input), c.expected) << debug_quoted(c.input);
    // Ties both functions to the same rows: input that is_utf8 accepts comes back from lossy_utf8
    // unchanged.
    EXPECT_EQ(is_utf8(c.input), c.valid) << debug_quoted(c.input);
  }
}

}  // namespace
