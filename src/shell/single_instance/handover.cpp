/*
 * Builds the socket path for an identifier and turns a hand-over into one byte string and back.
 * Zero bytes can separate the parts because neither a path nor a program argument can contain one.
 */
#include "shell/single_instance/handover.hpp"

namespace vintrel_lib::shell::single_instance {

std::string socket_path_for(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return "/tmp/" + name + "_si.sock";
}

std::string encode_handover(const Handover& handover) {
  std::string message = handover.cwd;
  message.append(2, '\0');
  // The directory "/w" with arguments "p" and "x" becomes "/w\0\0p\0x".
  for (std::size_t i = 0; i < handover.args.size(); ++i) {
    if (i > 0) message.push_back('\0');
    message += handover.args[i];
  }
  return message;
}

std::optional<Handover> decode_handover(std::string_view message) {
  // The length is given because a plain literal would end at its first zero byte.
  auto pair = message.find(std::string_view("\0\0", 2));
  if (pair == std::string_view::npos) return std::nullopt;
  Handover handover{std::string(message.substr(0, pair)), {}};
  std::string_view rest = message.substr(pair + 2);
  // Without this return the loop would add one empty argument.
  if (rest.empty()) return handover;
  for (;;) {
    auto zero = rest.find('\0');
    handover.args.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  return handover;
}

}  // namespace vintrel_lib::shell::single_instance
