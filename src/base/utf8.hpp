#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Well-formed UTF-8 as Unicode defines it: no overlong forms, surrogates or values past U+10FFFF.
namespace vintrel_lib {
inline namespace base {

struct Utf8Step {
  char32_t code_point = 0;
  std::size_t length = 1;  // bytes taken, at least one
  bool valid = false;
};

// The character that begins at `at`, or the maximal ill-formed part there (Unicode's rule, which
// counts a truncated sequence as one error; GLib's make_valid counts each byte).
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t at);

// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// The bytes read as UTF-8, each maximal ill-formed part replaced by one U+FFFD; NUL stays.
std::string lossy_utf8(std::string_view bytes);

}  // namespace base
}  // namespace vintrel_lib
