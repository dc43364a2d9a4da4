#include "shell/bridge_request.hpp"

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace vintrel_lib::shell {
namespace {

// The document's text on its way to disk, and a print job's bytes. A read stays a message: its
// text comes back faster as the reply's string value than as a response body, which WebKit hands
// over in small pieces and the page then decodes in one long task.
constexpr BodyCommand kBodyCommands[] = {
    {"atomic_write", "content", BodyKind::text},
    {"plugin:fs|write_text_file", "data", BodyKind::text},
    {"print", "data", BodyKind::bytes},
};

// The text is moved, not copied: a document is the whole body but for its first line.
Json payload_of(BodyKind kind, std::string raw) {
  if (kind == BodyKind::text) return Json(std::move(raw));
  return Json::binary(std::vector<std::uint8_t>(raw.begin(), raw.end()));
}

}  // namespace

const BodyCommand* body_command(std::string_view name) {
  for (const auto& command : kBodyCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Json body_commands_json() {
  Json table = Json::object();
  for (const auto& command : kBodyCommands) {
    table[std::string(command.name)] = {{"key", command.key},
                                        {"bytes", command.kind == BodyKind::bytes}};
  }
  return table;
}

std::string not_answered_as(std::string_view road, std::string_view command) {
  return "Command " + std::string(command) + " is not answered as " + std::string(road);
}

bool token_matches(std::string_view sent, std::string_view token) {
  return sent.size() == token.size() && sodium_memcmp(sent.data(), token.data(), token.size()) == 0;
}

Result<BridgeCall> read_bridge_call(std::string_view command, std::string body) {
  const BodyCommand* entry = body_command(command);
  if (entry == nullptr) return fail(not_answered_as("a request", command));
  const auto line_end = body.find('\n');
  Json args = Json::parse(std::string_view(body).substr(0, line_end), nullptr, false);
  if (!args.is_object()) {
    return fail("the arguments of " + std::string(command) + " are not a JSON record");
  }
  if (line_end != std::string::npos) {
    body.erase(0, line_end + 1);
    args[std::string(entry->key)] = payload_of(entry->kind, std::move(body));
  }
  return BridgeCall{std::string(command), std::move(args)};
}

BridgeAnswer bridge_answer(const Result<Json>& answer) {
  if (!answer) return {500, "text/plain; charset=utf-8", answer.error()};
  return {200, "application/json", to_json_text(answer.value())};
}

BridgeAnswer bridge_refusal() {
  return {403, "text/plain; charset=utf-8",
          "calls are answered only for the application's own page"};
}

}  // namespace vintrel_lib::shell
