/*
 * Holds the fixed list of commands the page may call, each with the grants that admit it. A grant
 * may carry a scope id, which permission_scope turns into the paths that the command may touch;
 * here the file-system commands are the ones that do. The table and the ids are compile-time
 * constants, and the scopes are built once on first use. Compile-time checks keep the rows in key
 * order and free of duplicates.
 */
#include "config/permission_table.hpp"

#include <algorithm>
#include <array>

namespace vintrel_lib::config {
namespace {

using Origin = GrantOrigin;

constexpr std::string_view kMainWindow[] = {"main"};

// Every grant of the table admits the window "main", names no webview and admits only pages of
// the application's own front end.
constexpr CommandGrant kMainLocal{kMainWindow, {}, Origin::local, {}, std::nullopt};

// Shared by the commands that need no scope: the last field of its grant is empty, so there is no
// id to look up.
constexpr CommandGrant kOne[] = {kMainLocal};
// Drawn twice from the modules' permission sets; both grants are the same.
constexpr CommandGrant kTwice[] = {kMainLocal, kMainLocal};

// Differs from kMainLocal only in the last field, the id to pass to permission_scope.
constexpr CommandGrant scoped(std::uint64_t scope) {
  return CommandGrant{kMainWindow, {}, Origin::local, {}, scope};
}

// An id used in a grant must also be listed in kScopeIds, or permission_scope returns null for it.
constexpr std::uint64_t kFsCreateScope = 1;
constexpr std::uint64_t kFsExistsScope = 2;
constexpr std::uint64_t kFsReadTextFileScope = 3;
constexpr std::uint64_t kFsRemoveScope = 4;
constexpr std::uint64_t kFsRenameScope = 5;
constexpr std::uint64_t kFsWriteTextFileScope = 6;

// Each file-system command has its own id and so its own scope object, although all six currently
// hold the same content.
constexpr CommandGrant kFsCreate[] = {scoped(kFsCreateScope)};
constexpr CommandGrant kFsExists[] = {scoped(kFsExistsScope)};
constexpr CommandGrant kFsReadTextFile[] = {scoped(kFsReadTextFileScope)};
constexpr CommandGrant kFsRemove[] = {scoped(kFsRemoveScope)};
constexpr CommandGrant kFsRename[] = {scoped(kFsRenameScope)};
constexpr CommandGrant kFsWriteTextFile[] = {scoped(kFsWriteTextFileScope)};

// Keys read "plugin:", module, "|", command. A new row must go in its sorted place, where a key
// that is the start of another comes first: "plugin:store|get" precedes "plugin:store|get_store".
// The array length follows from the rows.
constexpr std::array kTable = std::to_array<PermissionEntry>({
    {"plugin:app|identifier", kOne},
    {"plugin:app|name", kOne},
    {"plugin:app|shell_version", kOne},
    {"plugin:app|version", kOne},
    {"plugin:autostart|disable", kOne},
    {"plugin:autostart|enable", kOne},
    {"plugin:autostart|is_enabled", kOne},
    {"plugin:clipboard-manager|read_text", kOne},
    {"plugin:clipboard-manager|write_text", kOne},
    {"plugin:dialog|ask", kOne},
    {"plugin:dialog|confirm", kOne},
    {"plugin:dialog|message", kOne},
    {"plugin:dialog|open", kOne},
    {"plugin:dialog|save", kOne},
    {"plugin:event|emit", kTwice},
    {"plugin:event|emit_to", kTwice},
    {"plugin:event|listen", kTwice},
    {"plugin:event|unlisten", kTwice},
    {"plugin:fs|create", kFsCreate},
    {"plugin:fs|exists", kFsExists},
    {"plugin:fs|read_text_file", kFsReadTextFile},
    {"plugin:fs|remove", kFsRemove},
    {"plugin:fs|rename", kFsRename},
    {"plugin:fs|write_text_file", kFsWriteTextFile},
    {"plugin:image|from_bytes", kOne},
    {"plugin:image|from_path", kOne},
    {"plugin:image|new", kOne},
    {"plugin:image|rgba", kOne},
    {"plugin:image|size", kOne},
    {"plugin:log|log", kOne},
    {"plugin:menu|append", kOne},
    {"plugin:menu|create_default", kOne},
    {"plugin:menu|get", kOne},
    {"plugin:menu|insert", kOne},
    {"plugin:menu|is_checked", kOne},
    {"plugin:menu|is_enabled", kOne},
    {"plugin:menu|items", kOne},
    {"plugin:menu|new", kOne},
    {"plugin:menu|popup", kOne},
    {"plugin:menu|prepend", kOne},
    {"plugin:menu|remove", kOne},
    {"plugin:menu|remove_at", kOne},
    {"plugin:menu|set_accelerator", kOne},
    {"plugin:menu|set_as_app_menu", kOne},
    {"plugin:menu|set_as_help_menu_for_nsapp", kOne},
    {"plugin:menu|set_as_window_menu", kOne},
    {"plugin:menu|set_as_windows_menu_for_nsapp", kOne},
    {"plugin:menu|set_checked", kOne},
    {"plugin:menu|set_enabled", kOne},
    {"plugin:menu|set_icon", kOne},
    {"plugin:menu|set_text", kOne},
    {"plugin:menu|text", kOne},
    {"plugin:path|basename", kOne},
    {"plugin:path|dirname", kOne},
    {"plugin:path|extname", kOne},
    {"plugin:path|is_absolute", kOne},
    {"plugin:path|join", kOne},
    {"plugin:path|normalize", kOne},
    {"plugin:path|resolve", kOne},
    {"plugin:path|resolve_directory", kOne},
    {"plugin:process|exit", kOne},
    {"plugin:process|restart", kOne},
    {"plugin:resources|close", kOne},
    {"plugin:store|clear", kOne},
    {"plugin:store|delete", kOne},
    {"plugin:store|entries", kOne},
    {"plugin:store|get", kOne},
    {"plugin:store|get_store", kOne},
    {"plugin:store|has", kOne},
    {"plugin:store|keys", kOne},
    {"plugin:store|length", kOne},
    {"plugin:store|load", kOne},
    {"plugin:store|reload", kOne},
    {"plugin:store|reset", kOne},
    {"plugin:store|save", kOne},
    {"plugin:store|set", kOne},
    {"plugin:store|values", kOne},
    {"plugin:tray|get_by_id", kOne},
    {"plugin:tray|new", kOne},
    {"plugin:tray|remove_by_id", kOne},
    {"plugin:tray|set_icon", kOne},
    {"plugin:tray|set_icon_as_template", kOne},
    {"plugin:tray|set_menu", kOne},
    {"plugin:tray|set_show_menu_on_left_click", kOne},
    {"plugin:tray|set_temp_dir_path", kOne},
    {"plugin:tray|set_title", kOne},
    {"plugin:tray|set_tooltip", kOne},
    {"plugin:tray|set_visible", kOne},
    {"plugin:updater|check", kTwice},
    {"plugin:updater|download", kTwice},
    {"plugin:updater|download_and_install", kTwice},
    {"plugin:updater|install", kTwice},
    {"plugin:webview|get_all_webviews", kOne},
    {"plugin:webview|internal_toggle_devtools", kOne},
    {"plugin:webview|webview_position", kOne},
    {"plugin:webview|webview_size", kOne},
    {"plugin:window|available_monitors", kOne},
    {"plugin:window|current_monitor", kOne},
    {"plugin:window|cursor_position", kOne},
    {"plugin:window|get_all_windows", kOne},
    {"plugin:window|inner_position", kOne},
    {"plugin:window|inner_size", kOne},
    {"plugin:window|internal_toggle_maximize", kOne},
    {"plugin:window|is_always_on_top", kOne},
    {"plugin:window|is_closable", kOne},
    {"plugin:window|is_decorated", kOne},
    {"plugin:window|is_enabled", kOne},
    {"plugin:window|is_focused", kOne},
    {"plugin:window|is_fullscreen", kOne},
    {"plugin:window|is_maximizable", kOne},
    {"plugin:window|is_maximized", kOne},
    {"plugin:window|is_minimizable", kOne},
    {"plugin:window|is_minimized", kOne},
    {"plugin:window|is_resizable", kOne},
    {"plugin:window|is_visible", kOne},
    {"plugin:window|monitor_from_point", kOne},
    {"plugin:window|outer_position", kOne},
    {"plugin:window|outer_size", kOne},
    {"plugin:window|primary_monitor", kOne},
    {"plugin:window|scale_factor", kOne},
    {"plugin:window|set_focus", kOne},
    {"plugin:window|theme", kOne},
    {"plugin:window|title", kOne},
});

// A misplaced row stops the build here instead of making a bisection miss a key that is present.
// Equal neighbours pass this check, so the next one is needed too.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const PermissionEntry& a, const PermissionEntry& b) {
                               return a.key < b.key;
                             }),
              "lookups search the keys by bisection");
// Comparing neighbours is enough to find every duplicate because the check above has established
// the order.
static_assert(std::adjacent_find(kTable.begin(), kTable.end(),
                                 [](const PermissionEntry& a, const PermissionEntry& b) {
                                   return a.key == b.key;
                                 }) == kTable.end(),
              "each key has one row");

// The position of an id here is also the position of its scope in permission_scope, and the length
// of this list sets how many scopes are built.
constexpr std::array kScopeIds{kFsCreateScope, kFsExistsScope, kFsReadTextFileScope,
                               kFsRemoveScope, kFsRenameScope, kFsWriteTextFileScope};

// The scope of every file-system grant: any path.
GrantScope any_path_scope() { return GrantScope{{base::Json::object({{"path", "**"}})}, {}}; }

}  // namespace

// The view refers to static data, so it stays valid for the whole program and costs no copy.
std::span<const PermissionEntry> permission_table() { return kTable; }

// Returns null for an id that is not in kScopeIds. Otherwise the pointer refers to a static object
// that the caller must not free, and repeated calls with one id give the same address.
const GrantScope* permission_scope(std::uint64_t id) {
  // Built on first use and never changed afterwards, so concurrent readers need no lock.
  static const std::array<GrantScope, kScopeIds.size()> scopes = [] {
    std::array<GrantScope, kScopeIds.size()> all;
    // Every slot gets the same scope whatever its id. To narrow one command, its slot has to be
    // changed after this line, at the index its id has in kScopeIds.
    all.fill(any_path_scope());
    return all;
  }();
  // The search gives an index, not just a yes or no: id 4 is found at index 3 and yields
  // scopes[3], while 0 or 7 reaches the end and yields null.
  auto it = std::find(kScopeIds.begin(), kScopeIds.end(), id);
  if (it == kScopeIds.end()) return nullptr;
  return &scopes[static_cast<std::size_t>(it - kScopeIds.begin())];
}

// Lets a caller visit every scope: each id listed here gives a non-null result from
// permission_scope.
std::span<const std::uint64_t> permission_scope_ids() { return kScopeIds; }

}  // namespace vintrel_lib::config
