#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "base/json.hpp"

namespace vintrel_lib::shell::gtk {

// A call as the page's bridge script posts it: {token, name, args}. Document texts and print jobs
// are not posted but go through the page bridge extension (bridge_pipe.hpp).
struct PageMessage {
  std::string name;
  Json args;
};

// Reads a posted message carrying `token`; nothing when it is not such a message. Each argument
// is read on its own, so a large one crosses once: a text is copied out of the engine as UTF-8
// (a lone surrogate, which UTF-8 cannot carry, becomes U+FFFD), and any other value takes the
// engine's JSON form.
std::optional<PageMessage> read_page_message(JSCValue* message, const std::string& token);

}  // namespace vintrel_lib::shell::gtk
