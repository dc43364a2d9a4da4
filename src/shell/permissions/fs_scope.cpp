/*
 * Decides whether a file-system path may be used by testing its folded text against the deny
 * entries, then the allow entries, then the picked paths. Recording, lookup and checking go
 * through the same folding step, so "/a/./b" and "/a/b" count as one path. The picked paths sit in
 * one process-wide set behind a mutex.
 */
#include "shell/permissions/fs_scope.hpp"

#include <filesystem>
#include <optional>

#include "shell/permissions/patterns.hpp"

namespace vintrel_lib::shell::permissions {
namespace {

// Absolute, without "." or ".." parts, repeated or trailing "/"; nothing for any other path.
std::optional<std::string> folded(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Works on the text alone, so the path need not exist: "/a/./b/../c/" becomes "/a/c/", and the
  // loop below then drops the last "/" but keeps a lone "/".
  std::string text = std::filesystem::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The view points into the entry's own string and holds only while that entry lives unchanged.
std::optional<std::string_view> entry_pattern(const Json& entry) {
  if (entry.is_string()) return entry.get_ref<const std::string&>();
  if (entry.is_object()) {
    auto it = entry.find("path");
    if (it != entry.end() && it->is_string()) return it->get_ref<const std::string&>();
  }
  return std::nullopt;
}

bool any_entry_matches(const std::vector<Json>& entries, const std::string& path) {
  for (const Json& entry : entries) {
    auto pattern = entry_pattern(entry);
    if (pattern && path_matches(*pattern, path)) return true;
  }
  return false;
}

}  // namespace

void PickedPaths::record(std::string_view path) {
  auto key = folded(path);
  if (!key) return;
  std::lock_guard lock(mutex_);
  paths_.insert(std::move(*key));
}

bool PickedPaths::contains(std::string_view path) const {
  auto key = folded(path);
  if (!key) return false;
  std::lock_guard lock(mutex_);
  return paths_.contains(*key);
}

PickedPaths& picked_paths() {
  static PickedPaths registry;
  return registry;
}

void record_picked_path(std::string_view path) { picked_paths().record(path); }

std::string forbidden_path(std::string_view path) { return "forbidden path: " + std::string(path); }

Result<void> check_fs_path(const ScopeLists& scopes, std::string_view path,
                           const PickedPaths& picked) {
  auto key = folded(path);
  // Deny comes first, so neither an allow entry nor a pick can override it.
  if (!key || any_entry_matches(scopes.deny, *key)) return fail(forbidden_path(path));
  if (any_entry_matches(scopes.allow, *key) || picked.contains(*key)) return {};
  return fail(forbidden_path(path));
}

}  // namespace vintrel_lib::shell::permissions
