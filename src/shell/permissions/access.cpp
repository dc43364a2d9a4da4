/*
 * Decides whether a command may run, by looking up its key in the permission table and keeping the
 * grants that fit the caller. A grant must first match the page's origin and then the webview's or
 * the window's label. A key without a row and a row without a fitting grant give the same refusal.
 * The grants kept then lead to the scope entries that apply.
 */
#include "shell/permissions/access.hpp"

#include <algorithm>

#include "shell/permissions/patterns.hpp"

namespace vintrel_lib::shell::permissions {
namespace {

// The binary search relies on the table being sorted by key in ascending order; an entry out of
// order could be missed and its command refused.
const config::PermissionEntry* find_entry(std::string_view key) {
  auto table = config::permission_table();
  auto it = std::lower_bound(
      table.begin(), table.end(), key,
      [](const config::PermissionEntry& entry, std::string_view k) { return entry.key < k; });
  // lower_bound gives the first key not less than the one asked for, which may be a different key.
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

bool any_matches(std::span<const std::string_view> patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string_view pattern) { return label_matches(pattern, label); });
}

bool origin_matches(const config::CommandGrant& grant, bool origin_is_local,
                    std::string_view page_url) {
  if (grant.origin == config::GrantOrigin::local) return origin_is_local;
  // A remote grant does not admit a local page, even if its pattern would match the URL.
  return !origin_is_local && label_matches(grant.remote_url_pattern, page_url);
}

}  // namespace

std::string refusal(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

Result<AdmittingGrants> check_command_access(std::string_view key, std::string_view window_label,
                                             std::string_view webview_label, bool origin_is_local,
                                             std::string_view page_url) {
  const config::PermissionEntry* entry = find_entry(key);
  if (entry == nullptr) return fail(refusal(key));
  AdmittingGrants kept;
  for (const config::CommandGrant& grant : entry->grants) {
    if (!origin_matches(grant, origin_is_local, page_url)) continue;
    // Either label is enough, so a grant with no window patterns can still admit through its
    // webviews.
    if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label)) {
      kept.push_back(&grant);
    }
  }
  if (kept.empty()) return fail(refusal(key));
  return kept;
}

ScopeLists grant_scopes(const AdmittingGrants& grants) {
  ScopeLists lists;
  for (const config::CommandGrant* grant : grants) {
    if (!grant->scope_id) continue;
    const config::GrantScope* scope = config::permission_scope(*grant->scope_id);
    if (scope == nullptr) continue;
    lists.allow.insert(lists.allow.end(), scope->allow.begin(), scope->allow.end());
    lists.deny.insert(lists.deny.end(), scope->deny.begin(), scope->deny.end());
  }
  return lists;
}

}  // namespace vintrel_lib::shell::permissions
