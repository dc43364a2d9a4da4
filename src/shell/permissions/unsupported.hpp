#pragma once

#include <string>
#include <string_view>

namespace vintrel_lib::shell::permissions {

// The answer of a granted framework command that has no counterpart on this platform.
inline std::string not_supported(std::string_view key) {
  return std::string(key) + " is not supported on this platform";
}

}  // namespace vintrel_lib::shell::permissions
