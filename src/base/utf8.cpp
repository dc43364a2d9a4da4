#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vintrel_lib {
inline namespace base {
namespace {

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
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t more = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  std::size_t length = 1;
  for (std::size_t k = 0; k < more; ++k) {
    if (at + length >= bytes.size()) return {0, length, false};
    const unsigned char next = byte(at + length);
    if (next < low || next > high) return {0, length, false};
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
    ++length;
  }
  return {code_point, length, true};
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    at += ascii_run(bytes, at);
    if (at == bytes.size()) break;
    const auto step = decode_utf8_at(bytes, at);
    if (!step.valid) return false;
    at += step.length;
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
