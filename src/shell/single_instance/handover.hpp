#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel_lib::shell::single_instance {

// What a second launch hands to the running instance.
struct Handover {
  std::string cwd;
  std::vector<std::string> args;  // the program path first
  bool operator==(const Handover&) const = default;
};

// "/tmp/" + the identifier with "." and "-" turned into "_" + "_si.sock"
std::string socket_path_for(std::string_view identifier);

// The working directory, two zero bytes, then the arguments joined by single zero bytes.
std::string encode_handover(const Handover& handover);

// Splits at the first pair of zero bytes, then the arguments at every zero byte; an empty
// argument text is no argument. Nothing when the pair is missing.
std::optional<Handover> decode_handover(std::string_view message);

}  // namespace vintrel_lib::shell::single_instance
