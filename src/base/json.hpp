#pragma once

#include <nlohmann/json.hpp>

namespace vintrel_lib {
// The leaf's names are names of vintrel_lib itself too, so every layer uses them unqualified.
inline namespace base {

// Ordered so that records keep the key order in which they were built.
using Json = nlohmann::ordered_json;

// Compact JSON text; invalid UTF-8 is replaced rather than thrown on.
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace base
}  // namespace vintrel_lib
