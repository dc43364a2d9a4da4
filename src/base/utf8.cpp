#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vintrel_lib {
inline namespace base {
namespace {

// The length of the sequence that `lead` begins and the range its second byte must lie in, which
// rules out overlong forms, surrogates and values past U+10FFFF; length 0 for no lead byte.
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

// Inlined into each reader, where the compiler gives every length a path of its own.
[[gnu::always_inline]] inline Lead lead_of(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Documents are mostly ASCII: the length of the run of ASCII bytes from `at`, read eight bytes
// at a time.
std::size_t ascii_run(std::string_view bytes, std::size_t at) {
  const std::size_t start = at;
  while (bytes.size() - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
    at += 8;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at - start;
}

}  // namespace

Utf8Step decode_utf8_at(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return {first, 1, true};
  const Lead lead = lead_of(first);
  if (lead.length == 0) return {};
  char32_t code_point = first & (0x7F >> lead.length);
  unsigned char low = lead.low, high = lead.high;
  std::size_t length = 1;
  for (; length < static_cast<std::size_t>(lead.length); ++length) {
    if (at + length >= bytes.size()) return {0, length, false};
    const unsigned char next = byte(at + length);
    if (next < low || next > high) return {0, length, false};
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point, length, true};
}

// A loop of its own rather than decode_utf8_at's: a document's whole text is checked on every
// save, and this one, working out no code points, is the faster on text that is not ASCII.
bool is_utf8(std::string_view bytes) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = at + bytes.size();
  while (at < end) {
    if (end - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    if (*at < 0x80) {
      ++at;
      continue;
    }
    const Lead lead = lead_of(*at);
    if (lead.length == 0 || end - at < lead.length) return false;
    if (at[1] < lead.low || at[1] > lead.high) return false;
    for (int next = 2; next < lead.length; ++next) {
      if ((at[next] & 0xC0) != 0x80) return false;
    }
    at += lead.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto run = ascii_run(bytes, at);
    out.append(bytes.substr(at, run));
    at += run;
    if (at == bytes.size()) break;
    const auto step = decode_utf8_at(bytes, at);
    if (step.valid) {
      out.append(bytes.substr(at, step.length));
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
    }
    at += step.length;
  }
  return out;
}

}  // namespace base
}  // namespace vintrel_lib
