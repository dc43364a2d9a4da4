#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets/asset_table.hpp"

namespace vintrel_lib::shell {

struct AssetResponse {
  int status = 200;
  std::vector<std::uint8_t> body;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type is among them
};

// Answers one request of the window's webview to an address of the asset scheme. `origin` is
// the window's scheme and host ("vintrel://localhost"). A path without an entry falls back to
// path + ".html", path + "/index.html" and then the index page; the answer is a 404 only when
// the table has no index page either.
AssetResponse answer_asset_request(const AssetTable& table, std::string_view requested_url,
                                   std::string_view origin);

// The media type of an answer: for "/x.svg" always SVG, otherwise the sniffed type, otherwise
// the one that the key's extension names.
std::string asset_mime_type(std::string_view key, std::string_view sniffed_type);

}  // namespace vintrel_lib::shell
