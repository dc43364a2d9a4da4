#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vintrel_lib::shell::updater {

// An absolute URL as libcurl's parser reads it.
struct Url {
  std::string text;    // the parser's normalised form
  std::string scheme;  // lower case
};

// The parser's description of the fault when the text is not an absolute URL.
Result<Url> parse_url(std::string_view text);

struct HttpRequest {
  std::string url;
  std::string accept;          // the Accept header
  std::uint64_t max_body = 0;  // a longer body, announced or received, fails the request
  // Certificate authorities trusted in place of the system's. Only tests set it; certificate
  // checks are never turned off.
  std::optional<std::filesystem::path> ca_file;
};

// Called for each chunk of the body as the transport delivers it, before it is kept, with the
// chunk's length and the announced total length (none without a usable Content-Length).
using ChunkCallback = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

// GET over HTTPS only, redirects included. A status outside 200-299 fails before any chunk is
// reported. The whole body is returned.
Result<std::string> https_get(const HttpRequest& request, const ChunkCallback& on_chunk = {});

}  // namespace vintrel_lib::shell::updater
