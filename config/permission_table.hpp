#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// The command permission table: which framework commands ("plugin:MODULE|command") the page may
// call. Fixed at build time; nothing changes it while the program runs.
namespace vintrel_lib::config {

enum class GrantOrigin { local, remote };

// One grant of one command.
struct CommandGrant {
  std::span<const std::string_view> windows;   // window-label patterns
  std::span<const std::string_view> webviews;  // webview-label patterns
  GrantOrigin origin = GrantOrigin::local;
  std::string_view remote_url_pattern;  // only for a remote origin
  std::optional<std::uint64_t> scope_id;
};

struct PermissionEntry {
  std::string_view key;
  std::span<const CommandGrant> grants;  // never empty
};

// Argument limits that travel with a grant; each value is a scope value (any JSON).
struct GrantScope {
  std::vector<base::Json> allow;
  std::vector<base::Json> deny;
};

// The granted commands, in byte-wise order of their keys.
std::span<const PermissionEntry> permission_table();

// The scope with this id, or null.
const GrantScope* permission_scope(std::uint64_t id);

// The ids of every scope, in increasing order.
std::span<const std::uint64_t> permission_scope_ids();

}  // namespace vintrel_lib::config
