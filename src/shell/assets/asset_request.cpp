/*
 * Builds the response to a webview's request from an asset table. The address is cut down to a
 * path, percent-decoded once and tried as up to four keys; the first entry that decompresses
 * supplies the body. The media type comes from that entry's key and sniffed type, not from the
 * address.
 */
#include "shell/assets/asset_request.hpp"

#include <glib.h>

#include <array>
#include <optional>

#include "base/utf8.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::shell {
namespace {

// Gives -1 for anything but a hex digit, which percent_decode tests before it combines two digits:
// "%2F" gives 2 * 16 + 15 = 47, a "/".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes every "%XX"; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Skips both digits, so decoded output is not read again: "%2541" ends as "%41", not as "A".
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return g_ascii_strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(),
                             suffix.size()) == 0;
}

}  // namespace

std::string asset_mime_type(std::string_view key, std::string_view sniffed_type) {
  // Comes before the sniffed type because an SVG that opens with "<!-- " is sniffed as text/html.
  if (ends_with_ignoring_case(key, ".svg")) return "image/svg+xml";
  if (!sniffed_type.empty()) return std::string(sniffed_type);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kByExtension = {{
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".html", "text/html"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
  }};
  for (auto [extension, type] : kByExtension) {
    if (ends_with_ignoring_case(key, extension)) return std::string(type);
  }
  return "application/octet-stream";
}

AssetResponse answer_asset_request(const AssetTable& table, std::string_view requested_url,
                                   std::string_view origin) {
  // The query is cut off before decoding, so an escaped "%3F" stays part of the file name.
  std::string_view path = requested_url.substr(0, requested_url.find_first_of("?#"));
  if (path.starts_with(origin) && (path.size() == origin.size() || path[origin.size()] == '/')) {
    path.remove_prefix(origin.size());
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = lossy_utf8(percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.starts_with('/')) {
    decoded.erase(0, 1);
  }

  // For "/docs/" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  const std::array<std::string, 4> candidates = {decoded, decoded + ".html",
                                                 decoded + "/index.html", "index.html"};
  const AssetEntry* found = nullptr;
  std::optional<std::vector<std::uint8_t>> body;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) {
      logging::get("vintrel_lib::shell")
          ->debug("Asset `{}` not found; fallback to {}", logging::log_text(decoded),
                  logging::log_text(candidates[i]));
    }
    const AssetEntry* entry = table.entry("/" + candidates[i]);
    if (entry == nullptr) continue;
    // An entry that does not decompress counts as missing and the next candidate is tried.
    body = brotli_decompress(entry->data);
    if (body) {
      found = entry;
      break;
    }
  }

  AssetResponse response;
  // Set before the outcome is looked at, so a 404 carries it too.
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  if (found == nullptr) {
    response.status = 404;
    response.mime_type = "text/plain";
  } else {
    response.body = std::move(*body);
    // The type follows the key that was found, so a fallback page is never labelled as the
    // file that was asked for (an HTML page answering "/x.svg" is HTML).
    response.mime_type = asset_mime_type(found->key, found->sniffed_type);
  }
  response.headers.emplace_back("Content-Type", response.mime_type);
  return response;
}

}  // namespace vintrel_lib::shell
