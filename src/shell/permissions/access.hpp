#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "config/permission_table.hpp"

namespace vintrel_lib::shell::permissions {

// The grants of one table row that admit a call; never empty.
using AdmittingGrants = std::vector<const config::CommandGrant*>;

// The scope entries of the admitting grants, gathered.
struct ScopeLists {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// "Command " + key + " not allowed by ACL"
std::string refusal(std::string_view key);

// The decision for one framework call. `origin_is_local` says the calling page was loaded from
// the application's own scheme and host; `page_url` is only consulted by remote grants.
Result<AdmittingGrants> check_command_access(std::string_view key, std::string_view window_label,
                                             std::string_view webview_label, bool origin_is_local,
                                             std::string_view page_url = {});

// The allow and deny entries of the scopes the grants name; unscoped grants add nothing.
ScopeLists grant_scopes(const AdmittingGrants& grants);

}  // namespace vintrel_lib::shell::permissions
