#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vintrel_lib::sentry {

// The address of the project that receives the reports:
// scheme://public_key[:secret]@host[:port][/path]/project_id
struct Dsn {
  std::string text;    // as given
  std::string scheme;  // "http" or "https"
  std::string public_key;
  std::optional<std::string> secret_key;
  std::string host;  // an IPv6 address keeps its brackets
  std::optional<std::uint16_t> port;
  std::string path_prefix;  // "" or "/segment[/segment...]"
  std::string project_id;

  // scheme://host[:port][/path]/api/<project>/envelope/
  std::string envelope_url() const;
  // The value of the X-Sentry-Auth header for this client name ("name/version").
  std::string auth_header(std::string_view client) const;
};

// Fails with the reason when the text is not a usable DSN.
base::Result<Dsn> parse_dsn(std::string_view text);

}  // namespace vintrel_lib::sentry
