#pragma once

#include <functional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/window.hpp"

namespace vintrel_lib::shell {

// One call from the page: a command name, its JSON arguments object, the calling window and the
// means to answer it once. `resolve` may be called from any thread; the bridge carries the answer
// back to the main loop in the order answers are given.
struct Invocation {
  std::string name;
  Json args;
  Window* window = nullptr;
  std::function<void(Result<Json>)> resolve;
};

// The bridge's invalid-arguments text.
inline std::string invalid_args(const std::string& key, const std::string& command,
                                const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

}  // namespace vintrel_lib::shell
