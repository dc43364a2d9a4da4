/*
 * Decides which commands take the pipe, turns the bytes of such a call into a command name with
 * JSON arguments, and packs the result for the way back. One constant table drives both the list
 * made for the page and the check in read_pipe_call, so the two agree. read_pipe_call does not
 * look at the token: token_matches has to pass first.
 */
#include "shell/bridge_pipe.hpp"

#include <sodium.h>

#include <cstdint>
#include <vector>

#include "base/utf8.hpp"
#include "shell/pipe_wire.hpp"

namespace vintrel_lib::shell {
namespace {

// Document texts both ways and a print job's bytes. The other commands' arguments and answers are
// small, and stay messages.
constexpr PipeCommand kPipeCommands[] = {
    {"atomic_write", "content"},
    {"plugin:fs|read_text_file", ""},
    {"plugin:fs|write_text_file", "data"},
    {"print", "data"},
};

}  // namespace

const PipeCommand* pipe_command(std::string_view name) {
  for (const auto& command : kPipeCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Json pipe_commands_json() {
  Json table = Json::object();
  for (const auto& command : kPipeCommands) {
    table[std::string(command.name)] = command.key;
  }
  return table;
}

std::string not_answered_as(std::string_view road, std::string_view command) {
  return "Command " + std::string(command) + " is not answered as " + std::string(road);
}

// The lengths are compared first because sodium_memcmp reads token.size() bytes from both sides.
bool token_matches(std::string_view sent, std::string_view token) {
  return sent.size() == token.size() && sodium_memcmp(sent.data(), token.data(), token.size()) == 0;
}

Result<BridgeCall> read_pipe_call(std::string_view command, std::string_view payload,
                                  std::string body) {
  const PipeCommand* entry = pipe_command(command);
  if (entry == nullptr) return fail(not_answered_as("an extension call", command));
  const bool carried = payload != pipe_wire::kNoPayload;
  // A call without a payload is accepted even for a command with a key; the argument is then
  // whatever the JSON record holds, if anything.
  if (carried && (entry->key.empty() ||
                  (payload != pipe_wire::kTextPayload && payload != pipe_wire::kBytesPayload))) {
    return fail("the call of " + std::string(command) + " carries what it does not take");
  }
  const auto view = std::string_view(body);
  // Without a payload the whole body is JSON and may contain line breaks.
  const auto line_end = carried ? view.find('\n') : std::string_view::npos;
  Json args = Json::parse(view.substr(0, line_end), nullptr, false);
  // Parsing runs without exceptions: malformed text gives a discarded value, which fails this test
  // just as a list or a number does.
  if (!args.is_object()) {
    return fail("the arguments of " + std::string(command) + " are not a JSON record");
  }
  if (!carried) return BridgeCall{std::string(command), std::move(args)};
  // For {"path":"a"}, a line break and "hi", line_end is 12 and the payload starts at 13. With no
  // line break the payload is empty.
  const auto carried_from = line_end == std::string_view::npos ? view.size() : line_end + 1;
  const auto bytes = view.substr(carried_from);
  if (payload == pipe_wire::kBytesPayload) {
    args[std::string(entry->key)] =
        Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  } else {
    // Checked before the erase, as bytes and view look into body and must not be used once it
    // changes.
    if (!is_utf8(bytes)) return fail("the text of " + std::string(command) + " is not UTF-8");
    // The text is the body's tail: the body becomes the text, with no second buffer of its size.
    body.erase(0, carried_from);
    args[std::string(entry->key)] = std::move(body);
  }
  return BridgeCall{std::string(command), std::move(args)};
}

PipeAnswer pipe_answer(Result<Json> answer) {
  if (!answer) return {pipe_wire::kErrorAnswer, answer.error(), {}};
  Json& value = answer.value();
  // The answer is held by value, so its string can be moved out rather than copied.
  if (value.is_string() && is_utf8(value.get_ref<const std::string&>())) {
    return {pipe_wire::kTextAnswer, {}, std::move(value.get_ref<std::string&>())};
  }
  return {pipe_wire::kValueAnswer, to_json_text(value), {}};
}

PipeAnswer pipe_refusal() {
  return {pipe_wire::kErrorAnswer, "calls are answered only for the application's own page", {}};
}

}  // namespace vintrel_lib::shell
