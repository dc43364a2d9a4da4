#pragma once

#include <string>
#include <string_view>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace vintrel_lib::shell {

// Commands that carry a byte array, which a script message can only carry as a text or a JSON
// list, travel instead as a request to our scheme's bridge path: a POST whose headers carry the
// per-launch token and the command, and whose body is the other arguments as one JSON line
// followed, after a "\n", by the bytes themselves. The answer comes back as the response body.
// Every other command is posted as a script message.
inline constexpr std::string_view kBridgePath = "/.bridge";
inline constexpr std::string_view kTokenHeader = "Vintrel-Token";
inline constexpr std::string_view kCommandHeader = "Vintrel-Command";

struct BodyCommand {
  std::string_view name;
  // The byte array sent raw after the JSON line.
  std::string_view key;
};

// The command's entry when it travels as a request, null otherwise.
const BodyCommand* body_command(std::string_view name);

// The table as the page's bridge script reads it: {name: key}.
Json body_commands_json();

// The error of a command sent the other way: "a request" or "a message".
std::string not_answered_as(std::string_view road, std::string_view command);

struct BridgeCall {
  std::string name;
  Json args;
};

// Whether `sent` is the window's token, in a time that does not depend on where they differ.
bool token_matches(std::string_view sent, std::string_view token);

// Reads the call of a request whose token has been checked. A command that is not posted this
// way, or a body whose first line is not a JSON record, is an error to answer.
Result<BridgeCall> read_bridge_call(std::string_view command, std::string body);

struct BridgeAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// A value goes back as its JSON text; a failure is a 500 whose body is the bare error text.
BridgeAnswer bridge_answer(const Result<Json>& answer);

// What a request without the token, from another page or of another method gets: nothing run.
BridgeAnswer bridge_refusal();

}  // namespace vintrel_lib::shell
