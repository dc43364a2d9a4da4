/*
 * Checks who may call which command and which file paths a call may touch. Command checks look up
 * a key in the permission table and either return the grants that admit the call or an error text.
 * Those grants then yield allow and deny scopes, whose patterns are matched against a path
 * together with the paths the user has picked. The tests take these steps separately: table
 * decisions, table contents, scopes, patterns, path decisions and the picked path registry.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/permission_table.hpp"
#include "shell/bridge_router.hpp"
#include "shell/permissions/access.hpp"
#include "shell/permissions/fs_scope.hpp"
#include "shell/permissions/patterns.hpp"

namespace {

using namespace vintrel_lib;
using base::Json;
using shell::permissions::check_command_access;

struct AccessCase {
  // Also becomes the test's name, so it must stay unique once its spaces and punctuation have
  // turned into underscores.
  std::string what;
  std::string key;
  std::string window;
  std::string webview;
  bool local;
  bool admitted;
};

class CommandAccess : public testing::TestWithParam<AccessCase> {};

TEST_P(CommandAccess, DecidesAsTheTableSays) {
  const AccessCase& c = GetParam();
  auto decision = check_command_access(c.key, c.window, c.webview, c.local);
  // Stops here on a mismatch, because the lines below read the value or the error that this
  // outcome promises.
  ASSERT_EQ(decision.ok(), c.admitted);
  if (c.admitted) {
    EXPECT_FALSE(decision.value().empty());
  } else {
    // The refusal has the same text whether the key, the window or the origin was at fault.
    EXPECT_EQ(decision.error(), "Command " + c.key + " not allowed by ACL");
  }
}

// Keys are compared exactly, so another case, a trailing space or a missing command is refused.
// The window label and a local origin decide the rest: an empty webview label is admitted from
// "main", while webview "main" in window "other" is not. A key with two grants gains nothing from
// them when the call is remote or from another window.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandAccess,
    testing::Values(
        AccessCase{"store load from main", "plugin:store|load", "main", "main", true, true},
        AccessCase{"store load from a remote page", "plugin:store|load", "main", "main", false,
                   false},
        AccessCase{"consent read", "plugin:store|get", "main", "main", true, true},
        AccessCase{"clipboard", "plugin:clipboard-manager|write_text", "main", "main", true, true},
        AccessCase{"window show is not granted", "plugin:window|show", "main", "main", true, false},
        AccessCase{"window close is not granted", "plugin:window|close", "main", "main", true,
                   false},
        AccessCase{"key in other case", "plugin:Store|load", "main", "main", true, false},
        AccessCase{"command in other case", "plugin:store|Load", "main", "main", true, false},
        AccessCase{"module without command", "plugin:store", "main", "main", true, false},
        AccessCase{"module with bar only", "plugin:store|", "main", "main", true, false},
        AccessCase{"trailing space", "plugin:store|load ", "main", "main", true, false},
        AccessCase{"window labelled other", "plugin:store|load", "other", "other", true, false},
        AccessCase{"window labelled main2", "plugin:app|version", "main2", "main2", true, false},
        AccessCase{"window labelled Main", "plugin:app|version", "Main", "Main", true, false},
        AccessCase{"webview label alone does not admit", "plugin:app|version", "other", "main",
                   true, false},
        AccessCase{"webview label is not needed", "plugin:app|version", "main", "", true, true},
        AccessCase{"double grant from main", "plugin:event|listen", "main", "main", true, true},
        AccessCase{"double grant remote", "plugin:event|listen", "main", "main", false, false},
        AccessCase{"double grant other window", "plugin:event|listen", "other", "other", true,
                   false},
        AccessCase{"os platform", "plugin:os|platform", "main", "main", true, false},
        AccessCase{"os arch", "plugin:os|arch", "main", "main", true, false},
        AccessCase{"bare own command", "get_startup_file", "main", "main", true, false},
        AccessCase{"fs read", "plugin:fs|read_text_file", "main", "main", true, true},
        AccessCase{"process restart", "plugin:process|restart", "main", "main", true, true}),
    [](const testing::TestParamInfo<AccessCase>& info) {
      // GoogleTest allows only letters, digits and underscores here, so "fs read" becomes
      // "fs_read". The cast is needed because isalnum is undefined for negative char values.
      std::string name;
      for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(PermissionTable, HasTheGrantedRowsAndNoOthers) {
  auto table = config::permission_table();
  std::size_t grants = 0;
  std::set<std::string> doubled, scoped, modules;
  for (const auto& entry : table) {
    grants += entry.grants.size();
    if (entry.grants.size() == 2) doubled.insert(std::string(entry.key));
    for (const auto& grant : entry.grants) {
      // Must hold before the first window is read on the next line.
      ASSERT_EQ(grant.windows.size(), 1u) << entry.key;
      EXPECT_EQ(grant.windows[0], "main") << entry.key;
      // No grant names a webview, in keeping with the access cases where the webview label makes
      // no difference.
      EXPECT_TRUE(grant.webviews.empty()) << entry.key;
      EXPECT_EQ(grant.origin, config::GrantOrigin::local) << entry.key;
      if (grant.scope_id) scoped.insert(std::string(entry.key));
    }
    auto bar = entry.key.find('|');
    ASSERT_NE(bar, std::string_view::npos);
    // Skips the 7 characters of "plugin:" and stops before the bar. In "plugin:store|load" the bar
    // is at 12, so 5 characters are taken: "store".
    modules.insert(std::string(entry.key.substr(7, bar - 7)));
  }
  EXPECT_EQ(table.size(), 123u);
  // The 8 keys with two grants account for the difference: 115 + 2 * 8 = 131. Adding or removing a
  // grant means updating these totals and perhaps the sets below.
  EXPECT_EQ(grants, 131u);
  EXPECT_EQ(config::permission_scope_ids().size(), 6u);
  EXPECT_EQ(doubled, (std::set<std::string>{
                         "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
                         "plugin:event|unlisten", "plugin:updater|check", "plugin:updater|download",
                         "plugin:updater|download_and_install", "plugin:updater|install"}));
  EXPECT_EQ(scoped, (std::set<std::string>{"plugin:fs|create", "plugin:fs|exists",
                                           "plugin:fs|read_text_file", "plugin:fs|remove",
                                           "plugin:fs|rename", "plugin:fs|write_text_file"}));
  // With no rows for this module, "plugin:os|platform" is refused in the access cases above.
  EXPECT_FALSE(modules.contains("os"));
  EXPECT_FALSE(modules.contains("single-instance"));
}

TEST(PermissionTable, EachFsGrantNamesItsOwnAnyPathScope) {
  // Collects the scope ids, so two commands sharing one would leave fewer than six at the end.
  std::set<std::uint64_t> seen;
  for (const char* key : {"plugin:fs|create", "plugin:fs|exists", "plugin:fs|read_text_file",
                          "plugin:fs|remove", "plugin:fs|rename", "plugin:fs|write_text_file"}) {
    auto decision = check_command_access(key, "main", "main", true);
    ASSERT_TRUE(decision.ok()) << key;
    ASSERT_EQ(decision.value().size(), 1u);
    ASSERT_TRUE(decision.value()[0]->scope_id);
    seen.insert(*decision.value()[0]->scope_id);
    auto scopes = shell::permissions::grant_scopes(decision.value());
    // The whole list is compared, so an extra allow entry would fail as well as a missing one.
    EXPECT_EQ(scopes.allow, (std::vector<Json>{Json{{"path", "**"}}})) << key;
    EXPECT_TRUE(scopes.deny.empty()) << key;
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST(PermissionTable, UnscopedAndDoubledGrantsAddNoScope) {
  // The first key has a single grant and the other two have two each, so this also covers merging
  // several grants without a scope. Empty lists here do not undo the admission of the command
  // itself.
  for (const char* key : {"plugin:store|load", "plugin:event|listen", "plugin:updater|check"}) {
    auto decision = check_command_access(key, "main", "", true);
    ASSERT_TRUE(decision.ok()) << key;
    auto scopes = shell::permissions::grant_scopes(decision.value());
    EXPECT_TRUE(scopes.allow.empty()) << key;
    EXPECT_TRUE(scopes.deny.empty()) << key;
  }
}

// Shared by the label and path suites, which give the same wildcards to two different matchers.
struct PatternCase {
  std::string pattern;
  std::string text;
  bool matches;
};

class LabelPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(LabelPattern, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(shell::permissions::label_matches(c.pattern, c.text), c.matches)
      << c.pattern << " vs " << c.text;
}

// A pattern has to cover the whole label: "main" matches neither "main2" nor "mai". Wildcards work
// only where the pattern has them.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelPattern,
    testing::Values(PatternCase{"main", "main", true}, PatternCase{"main", "main2", false},
                    PatternCase{"main", "mai", false}, PatternCase{"main", "", false},
                    PatternCase{"main-*", "main-2", true}, PatternCase{"win?", "win1", true},
                    PatternCase{"win[0-9]", "winx", false}));

class PathPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(PathPattern, Matches) {
  const auto& c = GetParam();
  EXPECT_EQ(shell::permissions::path_matches(c.pattern, c.text), c.matches)
      << c.pattern << " vs " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathPattern,
    testing::Values(
        PatternCase{"**", "/home/ann/docs/plan.vrl", true},
        PatternCase{"**", "/home/ann/.config/plan.vrl", true}, PatternCase{"**", "/", true},
        PatternCase{"/home/*", "/home/ann", true},
        PatternCase{"/home/*", "/home/ann/plan.vrl", false},
        PatternCase{"/home/**", "/home/ann/plan.vrl", true},
        PatternCase{"/home/**/*.vrl", "/home/ann/a/b/plan.vrl", true},
        PatternCase{"/home/**/*.vrl", "/home/ann/plan.txt", false},
        PatternCase{"**/*.vrl", "/plan.vrl", true}, PatternCase{"/tmp/?.vrl", "/tmp/a.vrl", true},
        PatternCase{"/tmp/?.vrl", "/tmp/ab.vrl", false}, PatternCase{"/tmp/?", "/tmp//", false},
        PatternCase{"/tmp/[ab].vrl", "/tmp/b.vrl", true},
        PatternCase{"/tmp/[!ab].vrl", "/tmp/b.vrl", false}, PatternCase{"/tmp/\\*", "/tmp/*", true},
        PatternCase{"/tmp/\\*", "/tmp/x", false}, PatternCase{"/tmp/[x", "/tmp/[x", true},
        PatternCase{"/a/**/**/**/**/**/z", "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q", false},
        PatternCase{"*.VRL", "plan.vrl", false}));

struct FsCase {
  std::string what;
  // Entries are kept as raw Json because a scope entry may be an object with a path, a bare
  // string, or a shape that has to be ignored.
  std::vector<Json> allow;
  std::vector<Json> deny;
  std::string path;
  bool admitted;
};

class FsPath : public testing::TestWithParam<FsCase> {};

TEST_P(FsPath, Decides) {
  const FsCase& c = GetParam();
  // A registry local to the test is passed in, so paths recorded elsewhere in the process cannot
  // affect the result.
  shell::permissions::PickedPaths picked;
  picked.record("/home/ann/picked/plan.vrl");
  // Folds to "/home/ann/saved.vrl", the spelling that one of the cases asks for.
  picked.record("/home/ann/picked/../saved.vrl");
  auto decision = shell::permissions::check_fs_path({c.allow, c.deny}, c.path, picked);
  ASSERT_EQ(decision.ok(), c.admitted) << c.what;
  if (!c.admitted) {
    // The error repeats the path as it was asked for, not its folded form.
    EXPECT_EQ(decision.error(), "forbidden path: " + c.path);
  }
}

// These scopes nest: the any-path one covers the docs folder, which covers the secret one. A deny
// case therefore has an allow entry that would otherwise admit the path.
const Json kAny = Json{{"path", "**"}};
const Json kDocs = Json{{"path", "/home/ann/docs/**"}};
const Json kSecret = Json{{"path", "/home/ann/docs/secret/**"}};

// Deny is stronger than both an allow entry and a picked path. Paths are folded before matching,
// so "/home/ann/docs/x/../secret/x.vrl" becomes "/home/ann/docs/secret/x.vrl" and meets the deny
// entry. Relative paths, empty paths and paths holding a NUL are refused even under **, and the
// NUL case passes its length, 4, so the text is not cut short.
INSTANTIATE_TEST_SUITE_P(
    Scopes, FsPath,
    testing::Values(
        FsCase{"document under any-path scope", {kAny}, {}, "/home/ann/docs/plan.vrl", true},
        FsCase{"recent file in a dot folder", {kAny}, {}, "/home/ann/.notes/plan.vrl", true},
        FsCase{"picked path without scope", {}, {}, "/home/ann/picked/plan.vrl", true},
        FsCase{"picked path spelled with dots", {}, {}, "/home/ann/./picked//plan.vrl", true},
        FsCase{"saved path folded when picked", {}, {}, "/home/ann/saved.vrl", true},
        FsCase{"neither scoped nor picked", {}, {}, "/home/ann/other.vrl", false},
        FsCase{"outside a narrow scope", {kDocs}, {}, "/etc/passwd", false},
        FsCase{"inside a narrow scope", {kDocs}, {}, "/home/ann/docs/a/b.vrl", true},
        FsCase{"deny wins over allow", {kAny}, {kSecret}, "/home/ann/docs/secret/x.vrl", false},
        FsCase{"deny wins over picked",
               {},
               {Json{{"path", "/home/ann/picked/*"}}},
               "/home/ann/picked/plan.vrl",
               false},
        FsCase{"dot-dot cannot step past deny",
               {kAny},
               {kSecret},
               "/home/ann/docs/x/../secret/x.vrl",
               false},
        FsCase{"bare string entry", {Json("/home/ann/**")}, {}, "/home/ann/plan.vrl", true},
        FsCase{"entry of another shape is ignored", {Json{{"url", "**"}}}, {}, "/a.vrl", false},
        FsCase{"relative path", {kAny}, {}, "docs/plan.vrl", false},
        FsCase{"empty path", {kAny}, {}, "", false},
        FsCase{"path with NUL", {kAny}, {}, std::string("/a\0b", 4), false}),
    [](const testing::TestParamInfo<FsCase>& info) {
      // The same naming rule as for the access cases applies: letters and digits stay and the rest
      // become underscores.
      std::string name;
      for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(PickedPaths, RecordsFromManyThreads) {
  shell::permissions::PickedPaths picked;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // All threads share one registry by reference, but each has its own copy of t, so the 8 * 200
    // recorded paths are all different.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        picked.record("/p/" + std::to_string(t) + "/" + std::to_string(i) + ".vrl");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(picked.contains("/p/" + std::to_string(t) + "/199.vrl"));
  // Thread numbers end at 7, so this path was never recorded. It shows that contains does not
  // simply answer yes.
  EXPECT_FALSE(picked.contains("/p/8/0.vrl"));
}

TEST(PickedPaths, ProcessRegistryAdmitsARecordedPath) {
  const std::string path = "/tmp/acl-test-picked-only/plan.vrl";
  // With empty scopes only a picked path can be admitted, so this first refusal shows that the
  // later success comes from the recording. Without a registry argument the check uses the one for
  // the whole process, hence a path no other test here uses.
  EXPECT_FALSE(shell::permissions::check_fs_path({}, path).ok());
  shell::permissions::record_picked_path(path);
  EXPECT_TRUE(shell::permissions::check_fs_path({}, path).ok());
}

TEST(NotSupported, NamesTheKey) {
  // The full key has to appear in the text, module and command together, so the caller can tell
  // which call was turned down.
  EXPECT_EQ(shell::not_supported("plugin:tray|new"),
            "plugin:tray|new is not supported on this platform");
}

}  // namespace
