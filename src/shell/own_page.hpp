#pragma once

#include <string_view>

namespace vintrel_lib::shell {

// Whether `uri` is a page of ours: our scheme and host (`origin`), then nothing, a path, a query
// or a fragment. "vintrel://localhost.example/" is not.
inline bool is_own_page_uri(const char* uri, std::string_view origin) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  return text.starts_with(origin) && (text.size() == origin.size() || text[origin.size()] == '/' ||
                                      text[origin.size()] == '?' || text[origin.size()] == '#');
}

}  // namespace vintrel_lib::shell
