/*
 * Splits a DSN into scheme, keys, host, port, path prefix and project id, and builds the envelope
 * address and authentication header from those parts. parse_dsn works from left to right on views
 * of the text and stops at the first part that is not acceptable, with a message that names the
 * part but does not quote it. The two Dsn methods join the fields without checks or escaping, so
 * they rely on the character sets enforced during parsing.
 */
#include "sentry/dsn.hpp"

#include <algorithm>
#include <cctype>

namespace vintrel_lib::sentry {
namespace {

// The cast matters because the <cctype> functions are undefined for negative char values. Empty
// text passes, so callers for which a part is mandatory test for emptiness themselves.
bool all_of(std::string_view text, int (*accepts)(int)) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return accepts(static_cast<unsigned char>(c)) != 0; });
}

int is_host_char(int c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }
int is_ipv6_char(int c) { return std::isxdigit(c) || c == ':' || c == '.'; }
int is_key_char(int c) { return std::isalnum(c); }
int is_path_char(int c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

base::Result<std::uint16_t> parse_port(std::string_view text) {
  // Five digits at most keep the sum below 100000, so it cannot overflow. "65536" passes here and
  // fails the range test below, while "00080" is read as 80.
  if (text.empty() || text.size() > 5 || !all_of(text, std::isdigit)) {
    return base::fail("the port is not a number from 1 to 65535");
  }
  unsigned value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value == 0 || value > 65535) return base::fail("the port is not a number from 1 to 65535");
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string Dsn::envelope_url() const {
  std::string url = scheme + "://" + host;
  if (port) url += ":" + std::to_string(*port);
  // path_prefix is either empty or starts with a slash and has none at its end, so the parts join
  // cleanly: prefix "/pre" and project 42 give "/pre/api/42/envelope/".
  return url + path_prefix + "/api/" + project_id + "/envelope/";
}

std::string Dsn::auth_header(std::string_view client) const {
  std::string value = "Sentry sentry_version=7, sentry_client=" + std::string(client) +
                      ", sentry_key=" + public_key;
  if (secret_key) value += ", sentry_secret=" + *secret_key;
  return value;
}

base::Result<Dsn> parse_dsn(std::string_view text) {
  Dsn dsn;
  dsn.text = std::string(text);
  auto separator = text.find("://");
  if (separator == std::string_view::npos) return base::fail("the DSN has no scheme");
  dsn.scheme = lower(text.substr(0, separator));
  if (dsn.scheme != "http" && dsn.scheme != "https") {
    return base::fail("the scheme is neither http nor https");
  }
  std::string_view rest = text.substr(separator + 3);

  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return base::fail("the DSN has no project id");
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);

  // Splitting at the last "@" leaves an earlier one in the user part, where the key check refuses
  // it.
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return base::fail("the DSN has no public key");
  std::string_view user = authority.substr(0, at);
  std::string_view host_port = authority.substr(at + 1);

  auto colon = user.find(':');
  // Without a colon the position is npos and substr takes the whole user part as the key.
  std::string_view key = user.substr(0, colon);
  if (key.empty() || !all_of(key, is_key_char)) return base::fail("the public key is not valid");
  dsn.public_key = std::string(key);
  if (colon != std::string_view::npos) {
    std::string_view secret = user.substr(colon + 1);
    if (secret.empty() || !all_of(secret, is_key_char)) {
      return base::fail("the secret key is not valid");
    }
    dsn.secret_key = std::string(secret);
  }

  std::string_view port;
  // Kept apart from the port text so that a colon with nothing after it reaches parse_port and
  // fails, instead of passing for no port at all.
  bool has_port = false;
  // An IPv6 address contains colons itself, so the port is looked for only after the closing
  // bracket. "[]" has its bracket at index 1 and is refused by the test for less than 2. The
  // brackets stay in host, because the address built later needs them.
  if (host_port.starts_with('[')) {
    auto close = host_port.find(']');
    if (close == std::string_view::npos || close < 2 ||
        !all_of(host_port.substr(1, close - 1), is_ipv6_char)) {
      return base::fail("the host is not valid");
    }
    dsn.host = std::string(host_port.substr(0, close + 1));
    std::string_view after = host_port.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return base::fail("the host is not valid");
      port = after.substr(1);
      has_port = true;
    }
  } else {
    auto port_colon = host_port.find(':');
    std::string_view host = host_port.substr(0, port_colon);
    if (host.empty() || !all_of(host, is_host_char)) return base::fail("the host is not valid");
    dsn.host = lower(host);
    if (port_colon != std::string_view::npos) {
      port = host_port.substr(port_colon + 1);
      has_port = true;
    }
  }
  if (has_port) {
    auto number = parse_port(port);
    if (!number) return base::fail(number.error());
    dsn.port = number.value();
  }

  // path is "/" [prefix segments "/"] project
  if (!all_of(path, is_path_char)) return base::fail("the path is not valid");
  // "/pre/42" splits at index 4 into prefix "/pre" and project "42"; "/42" splits at 0 and leaves
  // the prefix empty.
  auto last = path.rfind('/');
  std::string_view project = path.substr(last + 1);
  if (project.empty() || !all_of(project, std::isdigit)) {
    return base::fail("the project id is not a number");
  }
  std::string_view prefix = path.substr(0, last);
  // Refuses empty segments: "//42" leaves the prefix "/", which ends in a slash.
  if (prefix.find("//") != std::string_view::npos || prefix.ends_with('/')) {
    return base::fail("the path is not valid");
  }
  dsn.path_prefix = std::string(prefix);
  dsn.project_id = std::string(project);
  return dsn;
}

}  // namespace vintrel_lib::sentry
