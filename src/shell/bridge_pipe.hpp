#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vintrel_lib::shell {

// Commands that carry a document's text or a print job's bytes, either way, do not travel as
// script messages: the engine copies a message and its reply through several forms, which for a
// large document costs far more than the file itself. They go through the page bridge extension
// in the web process (src/web_extension/), which writes the call into a shared memory file and
// hands its descriptor to the window; a text answer comes back the same way (pipe_wire.hpp).
// Every other command is posted as a script message.
struct PipeCommand {
  std::string_view name;
  // The argument that travels raw after the JSON line; "" when the call carries none and rides
  // the pipe for its answer.
  std::string_view key;
};

// The command's entry when it travels through the extension, null otherwise.
const PipeCommand* pipe_command(std::string_view name);

// The table as the page's bridge script reads it: {name: key}.
Json pipe_commands_json();

// The error of a command sent the other way: "an extension call" or "a message".
std::string not_answered_as(std::string_view road, std::string_view command);

// Whether `sent` is the window's token, in a time that does not depend on where they differ.
bool token_matches(std::string_view sent, std::string_view token);

struct BridgeCall {
  std::string name;
  Json args;
};

// Reads a call that came through the extension with its token checked: `payload` is the payload's
// kind ("none", "text" or "bytes") and `body` the call's bytes. A command that does not travel
// this way, a payload it does not take, a first line that is not a JSON record or a text that is
// not UTF-8 is an error to answer.
Result<BridgeCall> read_pipe_call(std::string_view command, std::string_view payload,
                                  std::string body);

struct PipeAnswer {
  // "value", "text" or "error".
  std::string_view kind;
  // The value's JSON text, or the error text; "" for a text.
  std::string message;
  // A text answer's UTF-8.
  std::string text;
};

// A text goes back as itself, any other value as its JSON text (a text that is not UTF-8 too, so
// that what cannot be read is replaced), a failure as the bare error text.
PipeAnswer pipe_answer(Result<Json> answer);

// What a call without the token or from another page gets: nothing run.
PipeAnswer pipe_refusal();

}  // namespace vintrel_lib::shell
