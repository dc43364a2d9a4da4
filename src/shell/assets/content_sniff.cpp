/*
 * Names a file's media type from its opening bytes: fixed font signatures at the very start are
 * tried first, then an HTML tag after optional white space. Only the content is folded to upper
 * case, so the tags in kOpenings must be written in upper case. Content too short for a signature
 * does not match it, empty content included.
 */
#include "shell/assets/content_sniff.hpp"

#include <array>
#include <cstddef>

namespace vintrel_lib::shell {
namespace {

bool starts_with(std::span<const std::uint8_t> content, std::string_view signature) {
  if (content.size() < signature.size()) return false;
  for (std::size_t i = 0; i < signature.size(); ++i) {
    // char may be signed, so the cast keeps a signature byte of 0x80 or more comparable with the
    // unsigned content.
    if (content[i] != static_cast<std::uint8_t>(signature[i])) return false;
  }
  return true;
}

std::uint8_t to_upper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

// The HTML openings of the web's content-sniffing rules: after leading white space, one of
// these tags (any case), followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> content) {
  static constexpr std::array<std::string_view, 17> kOpenings = {"<!DOCTYPE HTML",
                                                                 "<HTML",
                                                                 "<HEAD",
                                                                 "<SCRIPT",
                                                                 "<IFRAME",
                                                                 "<H1",
                                                                 "<DIV",
                                                                 "<FONT",
                                                                 "<TABLE",
                                                                 "<A",
                                                                 "<STYLE",
                                                                 "<TITLE",
                                                                 "<B",
                                                                 "<BODY",
                                                                 "<BR",
                                                                 "<P",
                                                                 "<!--"};
  std::size_t start = 0;
  while (start < content.size() &&
         (content[start] == 0x09 || content[start] == 0x0A || content[start] == 0x0C ||
          content[start] == 0x0D || content[start] == 0x20)) {
    ++start;
  }
  for (std::string_view opening : kOpenings) {
    // One byte beyond the tag is needed, as it is read below: "<p>" has 3 bytes against 2 and goes
    // on, a bare "<p" is skipped.
    if (content.size() - start <= opening.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      same = to_upper(content[start + i]) == static_cast<std::uint8_t>(opening[i]);
    }
    std::uint8_t after = content[start + opening.size()];
    // The byte after the tag tells "<p>" from "<pre>" and makes the table's order irrelevant:
    // "<br>" fails at "<B" and matches at "<BR".
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

}  // namespace

std::string_view sniff_content_type(std::span<const std::uint8_t> content) {
  using namespace std::string_view_literals;
  if (starts_with(content, "wOF2"sv) || starts_with(content, "wOFF"sv)) {
    return "application/font-woff";
  }
  // The sv suffix keeps the length of 4; made from a plain literal, the view would end at the
  // first zero byte, be empty and match every file.
  if (starts_with(content, "\x00\x01\x00\x00"sv) || starts_with(content, "OTTO"sv)) {
    return "application/font-sfnt";
  }
  if (looks_like_html(content)) return "text/html";
  return "";
}

}  // namespace vintrel_lib::shell
