#include "shell/bridge_request.hpp"

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace vintrel_lib::shell {
namespace {

// A print job's bytes. Document texts stay messages both ways: a request body must first be
// encoded as UTF-8 on the page's main thread, which holds the page longer than posting the string,
// and WebKit hands a response body to the page in small pieces that it then decodes at once.
constexpr BodyCommand kBodyCommands[] = {
    {"print", "data"},
};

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
    table[std::string(command.name)] = command.key;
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
    const auto bytes = std::string_view(body).substr(line_end + 1);
    args[std::string(entry->key)] =
        Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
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
