/*
 * Matches labels through fnmatch and file paths through a matcher of its own, because "*" and "**"
 * must differ there. A path pattern is first cut into tokens, then the tokens are worked through
 * from last to first against each position in the path. Two rows of flags carry the result from
 * one token to the next.
 */
#include "shell/permissions/patterns.hpp"

#include <fnmatch.h>

#include <string>
#include <vector>

namespace vintrel_lib::shell::permissions {
namespace {

enum class Kind { literal, any_char, star, globstar, char_class };

struct Token {
  Kind kind;
  char ch = 0;
  std::string set = {};  // for a class: single characters and "a-z" ranges
  bool negated = false;
};

// In "a-z_" the range takes three characters and "_" is then compared alone. A "-" with nothing
// after it, as in "a-", is a plain member.
bool class_contains(const Token& token, char c) {
  bool found = false;
  const std::string& set = token.set;
  for (std::size_t i = 0; i < set.size() && !found; ++i) {
    if (i + 2 < set.size() && set[i + 1] == '-') {
      found = set[i] <= c && c <= set[i + 2];
      i += 2;
    } else {
      found = set[i] == c;
    }
  }
  return found != token.negated;
}

// An unterminated "[" is taken as a plain character, as fnmatch does.
std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A backslash at the very end quotes nothing and falls through to a literal backslash.
    if (c == '\\' && i + 1 < pattern.size()) {
      tokens.push_back({Kind::literal, pattern[++i]});
    } else if (c == '*') {
      bool glob = i + 1 < pattern.size() && pattern[i + 1] == '*';
      while (i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;
      tokens.push_back({glob ? Kind::globstar : Kind::star});
    } else if (c == '?') {
      tokens.push_back({Kind::any_char});
    } else if (c == '[') {
      std::size_t j = i + 1;
      bool negated = j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^');
      if (negated) ++j;
      // For "[!a-z]" at 0, first is 2 and j stops at 5, so the set is "a-z" and i moves on to the
      // "]".
      std::size_t first = j;
      if (j < pattern.size() && pattern[j] == ']') ++j;  // a leading "]" is a member
      while (j < pattern.size() && pattern[j] != ']') ++j;
      if (j >= pattern.size()) {
        tokens.push_back({Kind::literal, c});
        continue;
      }
      tokens.push_back(
          {Kind::char_class, 0, std::string(pattern.substr(first, j - first)), negated});
      i = j;
    } else {
      tokens.push_back({Kind::literal, c});
    }
  }
  return tokens;
}

}  // namespace

// With no flags, "*" and "?" match "/" as well. The copies supply the ending zero byte that
// fnmatch needs.
bool label_matches(std::string_view pattern, std::string_view label) {
  return fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

// Bottom-up over (token, position) so that several "**" cannot make the match exponential.
bool path_matches(std::string_view pattern, std::string_view path) {
  std::vector<Token> tokens = tokenize(pattern);
  const std::size_t n = path.size();
  // next[j]: tokens after the current one match path[j..]
  std::vector<char> next(n + 1, 0), current(n + 1, 0);
  // With no tokens left, only the empty rest of the path matches.
  next[n] = 1;
  for (std::size_t t = tokens.size(); t-- > 0;) {
    const Token& token = tokens[t];
    current.assign(n + 1, 0);
    // Runs from the end because the star cases read current[j + 1], which must already be set for
    // this token.
    for (std::size_t j = n + 1; j-- > 0;) {
      bool more = j < n;
      switch (token.kind) {
        case Kind::literal:
          current[j] = more && path[j] == token.ch && next[j + 1];
          break;
        case Kind::any_char:
          current[j] = more && path[j] != '/' && next[j + 1];
          break;
        case Kind::char_class:
          current[j] = more && path[j] != '/' && class_contains(token, path[j]) && next[j + 1];
          break;
        case Kind::star:
          current[j] = next[j] || (more && path[j] != '/' && current[j + 1]);
          break;
        case Kind::globstar:
          current[j] = next[j] || (more && current[j + 1]);
          break;
      }
    }
    std::swap(next, current);
  }
  return next[0];
}

}  // namespace vintrel_lib::shell::permissions
