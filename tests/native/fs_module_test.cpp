/*
 * Runs the fs, path, app and autostart modules through their command interface and compares the
 * JSON answers and exact error texts. The call() helper wraps a command in an Invocation from a
 * fake app's window, passes it to the module's handle and returns what the callback received.
 * Tests that touch files work in a TempDir, removed when the test ends. Several tests loop over
 * tables: some are scripts whose rows depend on the rows before them, others hold independent
 * cases. The escaping of the desktop entry's program path is tested directly, without a module.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "fakes/acl_fakes.hpp"
#include "shell/modules/app/app_module.hpp"
#include "shell/modules/autostart/autostart_module.hpp"
#include "shell/modules/fs/fs_module.hpp"
#include "shell/modules/path/path_module.hpp"

namespace {

using namespace vintrel_lib;
using base::Json;
namespace fs = std::filesystem;

// Gives the raw bytes of a file. A file that cannot be opened gives an empty string, so a
// comparison with expected content also fails when the file is gone.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Owns a fresh folder for one test and deletes it with its contents on destruction. Declare it
// before anything that uses the folder, so that it is destroyed last.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/acl-fs-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Returns a string, not a path, so the result can go straight into JSON arguments and be joined
  // into expected error texts. It does not normalize: a name with dot-dot in it keeps it.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Calls one command of a module from a window and waits for its answer.
base::Result<Json> call(shell::Module& module, acl_fakes::FakeApp& app, const std::string& command,
                        Json args, const std::string& window = "main") {
  // Stays empty until the callback runs, which tells "no answer" apart from an error answer. The
  // callback writes to this local by reference, so the module must answer before handle returns; a
  // read held back by a gate cannot be tested through this helper.
  std::optional<base::Result<Json>> answer;
  // A window left by an earlier call in the same test is used again; otherwise one is added under
  // that label.
  auto& caller = app.windows.contains(window) ? *app.windows[window] : app.add_window(window);
  shell::Invocation invocation{"plugin:" + module.name() + "|" + command, std::move(args), &caller,
                               [&](base::Result<Json> result) { answer = std::move(result); }};
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a Result.
  EXPECT_TRUE(module.handle(app, command, invocation)) << command;
  EXPECT_TRUE(answer.has_value()) << command;
  // Without an answer the caller gets a failed Result, so its own ok() check stops it instead of
  // an empty optional being read.
  return answer ? std::move(*answer) : base::Result<Json>(base::fail("no answer"));
}

// ---- fs -------------------------------------------------------------------------------------

class FsModuleTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no folder, window or module state carries
  // over between them.
  TempDir dir;
  acl_fakes::FakeApp app;
  shell::modules::FsModule module;
};

TEST_F(FsModuleTest, CommandsDoTheirWorkUnderTheAnyPathScope) {
  const std::string doc = dir / "plan.vrl";
  const std::string moved = dir / "moved.vrl";
  struct Step {
    std::string command;
    Json args;
    Json answer;
  };
  // A script, not a set of independent cases: the order matters. After the rename the old path
  // must be gone and the new one must hold the text; create on that existing file then empties it,
  // which the following read shows as "". Commands with nothing to report answer JSON null. The
  // non-ASCII text checks that UTF-8 survives a write and a read.
  const std::vector<Step> steps = {
      {"exists", {{"path", doc}}, false},
      {"write_text_file", {{"path", doc}, {"data", "{\"items\":[]}\n"}}, nullptr},
      {"exists", {{"path", doc}}, true},
      {"read_text_file", {{"path", doc}}, "{\"items\":[]}\n"},
      {"write_text_file", {{"path", doc}, {"data", "ünïcode ✓"}}, nullptr},
      {"read_text_file", {{"path", doc}}, "ünïcode ✓"},
      {"rename", {{"oldPath", doc}, {"newPath", moved}}, nullptr},
      {"exists", {{"path", doc}}, false},
      {"read_text_file", {{"path", moved}}, "ünïcode ✓"},
      {"create", {{"path", moved}}, nullptr},
      {"read_text_file", {{"path", moved}}, ""},
      {"remove", {{"path", moved}}, nullptr},
      {"exists", {{"path", moved}}, false},
  };
  for (const auto& step : steps) {
    auto result = call(module, app, step.command, step.args);
    // Stops at the first failed step, since the later ones rely on the files it should have left.
    // It also guards the value() call below.
    ASSERT_TRUE(result.ok()) << step.command << " " << step.args.dump() << ": " << result.error();
    EXPECT_EQ(result.value(), step.answer) << step.command << " " << step.args.dump();
  }
}

TEST_F(FsModuleTest, RemoveOfAFolderNeedsRecursive) {
  fs::create_directories(dir / "folder/inner");
  std::ofstream(dir / "folder/inner/a.vrl") << "x";
  EXPECT_FALSE(call(module, app, "remove", {{"path", dir / "folder"}}).ok());
  // The refusal must come before anything is deleted, so the nested file has to survive the first
  // attempt.
  EXPECT_TRUE(fs::exists(dir / "folder/inner/a.vrl"));
  EXPECT_TRUE(call(module, app, "remove", {{"path", dir / "folder"}, {"recursive", true}}).ok());
  EXPECT_FALSE(fs::exists(dir / "folder"));
}

TEST_F(FsModuleTest, FailuresAndBadArgumentsAreRefused) {
  const std::string missing = dir / "missing.vrl";
  // A folder with a file-like name: reading it has to fail with the system's "Is a directory", not
  // with "No such file or directory".
  const std::string folder = dir / "folder.vrl";
  fs::create_directory(folder);
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // Three kinds of failure with different wording: system errors name the action, the path and the
  // system's reason; argument errors name the key and the command, and tell a missing key from a
  // value of the wrong type; a relative path such as plan.vrl is refused as forbidden, even by
  // this module that admits absolute paths in the test folder.
  const std::vector<Case> cases = {
      {"read_text_file",
       {{"path", missing}},
       "failed to read " + missing + ": No such file or directory"},
      {"read_text_file", {{"path", folder}}, "failed to read " + folder + ": Is a directory"},
      {"remove",
       {{"path", missing}},
       "failed to remove " + missing + ": No such file or directory"},
      {"write_text_file",
       {{"path", dir / "no/such/folder.vrl"}, {"data", ""}},
       "failed to write " + (dir / "no/such/folder.vrl") + ": No such file or directory"},
      {"read_text_file", Json::object(),
       "invalid args `path` for command `read_text_file`: command read_text_file missing "
       "required key path"},
      {"write_text_file",
       {{"path", dir / "a.vrl"}},
       "invalid args `data` for command `write_text_file`: command write_text_file missing "
       "required key data"},
      {"write_text_file",
       {{"path", dir / "a.vrl"}, {"data", 1}},
       "invalid args `data` for command `write_text_file`: invalid type: number, expected a "
       "string"},
      {"rename",
       {{"oldPath", missing}},
       "invalid args `newPath` for command `rename`: command rename missing required key "
       "newPath"},
      {"read_text_file", {{"path", "plan.vrl"}}, "forbidden path: plan.vrl"},
  };
  for (const auto& c : cases) {
    auto result = call(module, app, c.command, c.args);
    ASSERT_FALSE(result.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(result.error(), c.error);
  }
  // Two cases above name a.vrl but have a missing or non-string data argument. Neither may leave a
  // file behind, so the arguments must be checked before the file is opened for writing.
  EXPECT_FALSE(fs::exists(dir / "a.vrl"));
}

TEST(FsModuleReads, WaitUntilTheGateLetsThemGo) {
  TempDir dir;
  acl_fakes::FakeApp app;
  // Reads the gate has received but not yet let go: the path and the function that performs the
  // read. The test runs that function by hand to choose the moment.
  std::vector<std::pair<std::string, std::function<void()>>> held;
  shell::modules::FsModule module([&](const std::string& path, std::function<void()> read) {
    held.emplace_back(path, std::move(read));
  });
  const std::string doc = dir / "plan.vrl";
  std::ofstream(doc) << "old";
  std::optional<base::Result<Json>> answer;
  shell::Invocation read{"plugin:fs|read_text_file",
                         {{"path", doc}},
                         &app.add_window("main"),
                         [&](base::Result<Json> result) { answer = std::move(result); }};
  // handle reports the command as taken although the answer is still outstanding. The invocation
  // is built by hand here because call() would count the missing answer as a failure.
  ASSERT_TRUE(module.handle(app, "read_text_file", read));
  EXPECT_FALSE(answer.has_value());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].first, doc);

  // The write it waited for lands, then the read goes ahead.
  std::ofstream(doc) << "new";
  // The file is opened when the held function runs, not when the command arrived, so the answer
  // must be "new" although the file held "old" at the time of the request.
  held[0].second();
  ASSERT_TRUE(answer.has_value() && answer->ok());
  EXPECT_EQ(answer->value(), Json("new"));
  EXPECT_TRUE(call(module, app, "write_text_file", {{"path", doc}, {"data", "x"}}).ok());
  // Still one entry: the write was answered at once and did not pass through the read gate.
  EXPECT_EQ(held.size(), 1u);
}

// The same write succeeds from the main window in the tests above. From a window labelled "other"
// it is refused with the forbidden path error and must not create the file.
TEST_F(FsModuleTest, AWindowOtherThanMainBringsNoScope) {
  const std::string doc = dir / "plan.vrl";
  auto result = call(module, app, "write_text_file", {{"path", doc}, {"data", "x"}}, "other");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "forbidden path: " + doc);
  EXPECT_FALSE(fs::exists(doc));
}

// One command run against the scoped module. path_keys and paths run in parallel: the argument
// path_keys[i] gets the path paths[i], so both lists need the same length. The text in what also
// becomes the test's name.
struct ScopedCase {
  std::string what;
  std::string command;
  std::vector<std::string> path_keys;
  std::vector<std::string> paths;  // relative to the test folder
  std::string refused;             // "" when admitted, else the refused path
};

class FsScopedCall : public testing::TestWithParam<ScopedCase> {};

TEST_P(FsScopedCall, AdmitsPickedAndScopedPathsOnly) {
  const ScopedCase& c = GetParam();
  TempDir dir;
  acl_fakes::FakeApp app;
  fs::create_directories(dir / "docs/secret");
  fs::create_directories(dir / "elsewhere");
  // The content of each file is its own relative name, so the checks at the end can tell whether a
  // file was overwritten, replaced or removed.
  for (const char* name :
       {"docs/a.vrl", "docs/secret/s.vrl", "elsewhere/picked.vrl", "elsewhere/other.vrl"}) {
    std::ofstream(dir / name) << name;
  }
  // Stands for a file the user picked: picked.vrl lies outside the scoped docs folder and is
  // admitted by this record alone, while its neighbour other.vrl is not.
  shell::permissions::PickedPaths picked;
  picked.record(dir / "elsewhere/picked.vrl");
  const std::string root = dir.path().string();
  shell::modules::FsModule module(
      [&](const std::string&, const shell::Invocation&) {
        return shell::permissions::ScopeLists{{Json{{"path", root + "/docs/**"}}},
                                              {Json{{"path", root + "/docs/secret/**"}}}};
      },
      picked);
  Json args = Json::object();
  for (std::size_t i = 0; i < c.path_keys.size(); ++i) args[c.path_keys[i]] = dir / c.paths[i];
  if (c.command == "write_text_file") args["data"] = "new";

  auto result = call(module, app, c.command, args);
  if (c.refused.empty()) {
    EXPECT_TRUE(result.ok()) << c.what << ": " << result.error();
  } else {
    ASSERT_FALSE(result.ok()) << c.what;
    // The error repeats the path as the caller gave it. For docs/x/../secret/s.vrl the dot-dot
    // stays in the message, although the decision has to follow where the path leads.
    EXPECT_EQ(result.error(), "forbidden path: " + (dir / c.refused));
    // A refused command must have changed nothing: these two files are the targets of the refused
    // writes, removal and renames.
    EXPECT_EQ(read_file(dir / "docs/secret/s.vrl"), "docs/secret/s.vrl");
    EXPECT_EQ(read_file(dir / "elsewhere/other.vrl"), "elsewhere/other.vrl");
  }
}

// Both ends of a rename are checked. In one case the source docs/a.vrl is admitted and the target
// is refused; in the other the target docs/b.vrl is admitted and the source is denied. The error
// names the end that was refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, FsScopedCall,
    testing::Values(
        ScopedCase{"scoped read", "read_text_file", {"path"}, {"docs/a.vrl"}, ""},
        ScopedCase{"picked read", "read_text_file", {"path"}, {"elsewhere/picked.vrl"}, ""},
        ScopedCase{"picked write", "write_text_file", {"path"}, {"elsewhere/picked.vrl"}, ""},
        ScopedCase{
            "neither", "read_text_file", {"path"}, {"elsewhere/other.vrl"}, "elsewhere/other.vrl"},
        ScopedCase{
            "denied", "write_text_file", {"path"}, {"docs/secret/s.vrl"}, "docs/secret/s.vrl"},
        ScopedCase{"dot-dot into the denied folder",
                   "remove",
                   {"path"},
                   {"docs/x/../secret/s.vrl"},
                   "docs/x/../secret/s.vrl"},
        ScopedCase{"rename target outside",
                   "rename",
                   {"oldPath", "newPath"},
                   {"docs/a.vrl", "elsewhere/other.vrl"},
                   "elsewhere/other.vrl"},
        ScopedCase{"rename source denied",
                   "rename",
                   {"oldPath", "newPath"},
                   {"docs/secret/s.vrl", "docs/b.vrl"},
                   "docs/secret/s.vrl"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "scoped read"
      // becomes scoped_read. Two cases whose names come out equal would clash. The cast is needed
      // because isalnum is undefined for negative char values.
      std::string name;
      for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// ---- path -----------------------------------------------------------------------------------

struct PathCase {
  std::string command;
  Json args;
  Json answer;
};

class PathCommand : public testing::TestWithParam<PathCase> {};

// Works on the text of the paths: no file or folder from the table is created for these cases.
TEST_P(PathCommand, Answers) {
  acl_fakes::FakeApp app;
  shell::modules::PathModule module;
  auto result = call(module, app, GetParam().command, GetParam().args);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), GetParam().answer) << GetParam().command << GetParam().args.dump();
}

// Edge cases worth keeping: an ext that is the whole name is not stripped, so /docs/.vrl stays
// .vrl; a leading dot starts no extension, and a dot in a folder name does not count. In
// /a/./b/../c//d/ the single dot goes, b is cancelled by the dot-dot and the extra slashes
// collapse, giving /a/c/d. join normalizes too, and an absolute later part replaces what came
// before, so /docs and /abs give /abs.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathCommand,
    testing::Values(
        PathCase{"basename", {{"path", "/docs/plan.vrl"}}, "plan.vrl"},
        PathCase{"basename", {{"path", "/docs/plan.vrl"}, {"ext", ".vrl"}}, "plan"},
        PathCase{"basename", {{"path", "/docs/.vrl"}, {"ext", ".vrl"}}, ".vrl"},
        PathCase{"basename", {{"path", "/docs/"}}, "docs"},
        PathCase{"basename", {{"path", "/"}}, ""},
        PathCase{"dirname", {{"path", "/docs/plan.vrl"}}, "/docs"},
        PathCase{"dirname", {{"path", "/plan.vrl"}}, "/"},
        PathCase{"dirname", {{"path", "plan.vrl"}}, "."},
        PathCase{"dirname", {{"path", "/docs//sub/"}}, "/docs"},
        PathCase{"extname", {{"path", "/docs/plan.vrl"}}, "vrl"},
        PathCase{"extname", {{"path", "/docs/archive.tar.gz"}}, "gz"},
        PathCase{"extname", {{"path", "/docs/.hidden"}}, ""},
        PathCase{"extname", {{"path", "/docs.d/plan"}}, ""},
        PathCase{"is_absolute", {{"path", "/docs"}}, true},
        PathCase{"is_absolute", {{"path", "docs"}}, false},
        PathCase{"is_absolute", {{"path", ""}}, false},
        PathCase{"normalize", {{"path", "/a/./b/../c//d/"}}, "/a/c/d"},
        PathCase{"normalize", {{"path", "a/.."}}, "."}, PathCase{"normalize", {{"path", ""}}, "."},
        PathCase{"join", {{"paths", {"/docs", "sub", "plan.vrl"}}}, "/docs/sub/plan.vrl"},
        PathCase{"join", {{"paths", {"/docs", "../etc"}}}, "/etc"},
        PathCase{"join", {{"paths", {"/docs", "/abs"}}}, "/abs"},
        PathCase{"resolve", {{"paths", {"/docs", "x/../plan.vrl"}}}, "/docs/plan.vrl"}));

TEST(PathModule, ResolvesAgainstTheWorkingDirectory) {
  acl_fakes::FakeApp app;
  shell::modules::PathModule module;
  auto result = call(module, app, "resolve", {{"paths", {"plan.vrl"}}});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), (fs::current_path() / "plan.vrl").string());
}

TEST(PathModule, ResolvesTheApplicationFolders) {
  acl_fakes::FakeApp app;
  shell::modules::PathModule module;
  auto data = call(module, app, "resolve_directory", {{"directory", "app_data"}});
  ASSERT_TRUE(data.ok());
  // Compares just the last component, which is the app identifier, and leaves the parent folder
  // open. The second call must then give this same folder plus the file name.
  EXPECT_EQ(fs::path(data.value().get<std::string>()).filename(), "com.vintrel");
  auto file = call(module, app, "resolve_directory",
                   {{"directory", "app_data"}, {"path", "configuration.json"}});
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value(), data.value().get<std::string>() + "/configuration.json");
  auto unknown = call(module, app, "resolve_directory", {{"directory", "attic"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown directory: attic");
  // One number among the strings is enough to refuse the whole list, and the error names the type
  // of that element.
  auto bad = call(module, app, "join", {{"paths", {"a", 1}}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "invalid args `paths` for command `join`: invalid type: number, expected a list of "
            "strings");
}

// ---- app ------------------------------------------------------------------------------------

TEST(AppModule, AnswersTheBuiltIdentity) {
  acl_fakes::FakeApp app;
  shell::modules::AppModule module;
  // Fixed values: when the built version changes, both version rows have to change with it.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"name", "Vintrel"},
      {"version", "0.1.39"},
      {"identifier", "com.vintrel"},
      {"shell_version", "0.1.39"},
  };
  for (const auto& [command, answer] : cases) {
    auto result = call(module, app, command, Json::object());
    ASSERT_TRUE(result.ok()) << command;
    EXPECT_EQ(result.value(), answer) << command;
  }
  // handle must return false for a command the module does not know. call() expects true, so the
  // invocation is made by hand, with no window and a callback that ignores its result.
  shell::Invocation other{"plugin:app|framework_version", Json::object(), nullptr,
                          [](base::Result<Json>) {}};
  EXPECT_FALSE(module.handle(app, "framework_version", other));
}

// ---- autostart ------------------------------------------------------------------------------

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
  TempDir dir;
  acl_fakes::FakeApp app;
  // The config/autostart folders do not exist yet, so the first enable has to create them as well
  // as the file.
  fs::path entry = dir.path() / "config/autostart/com.vintrel.desktop";
  shell::modules::AutostartModule module(entry, "/opt/Vintrel App/vintrel");
  // Run in order. The second enable and the second disable check that repeating a command succeeds
  // and leaves the state as it was.
  const std::vector<std::pair<std::string, Json>> steps = {
      {"is_enabled", false}, {"enable", nullptr},   {"is_enabled", true}, {"enable", nullptr},
      {"disable", nullptr},  {"is_enabled", false}, {"disable", nullptr},
  };
  for (const auto& [command, answer] : steps) {
    auto result = call(module, app, command, Json::object());
    ASSERT_TRUE(result.ok()) << command << ": " << result.error();
    EXPECT_EQ(result.value(), answer) << command;
    if (command == "enable") {
      std::string text = read_file(entry);
      EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
      // The newlines on both sides pin the whole line. The program path contains a space, so it
      // has to be in double quotes or it would be read as a program and an argument.
      EXPECT_NE(text.find("\nExec=\"/opt/Vintrel App/vintrel\"\n"), std::string::npos) << text;
    }
  }
  // No temporary file may remain beside the entry after the enables and disables.
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
}

struct ExecCase {
  std::string executable;
  std::string value;
};

class DesktopExec : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExec, QuotesAndEscapes) {
  EXPECT_EQ(shell::modules::desktop_exec_value(GetParam().executable), GetParam().value);
}

// The values are C++ literals, so half of the backslashes seen here belong to C++. Desktop entries
// escape twice: inside the quotes a double quote, dollar or backslash gets a backslash, then every
// backslash is doubled as in any string value. A dollar thus ends up behind two backslashes, and a
// single backslash becomes four. A percent sign is doubled because it would otherwise start a
// field code, and that alone needs no quotes.
INSTANTIATE_TEST_SUITE_P(Paths, DesktopExec,
                         testing::Values(ExecCase{"/usr/bin/vintrel", "/usr/bin/vintrel"},
                                         ExecCase{"/opt/my app/vintrel", "\"/opt/my app/vintrel\""},
                                         ExecCase{"/opt/100%/vintrel", "/opt/100%%/vintrel"},
                                         ExecCase{"/opt/a\"b/v", "\"/opt/a\\\\\"b/v\""},
                                         ExecCase{"/opt/$x/v", "\"/opt/\\\\$x/v\""},
                                         ExecCase{"/opt/back\\slash/v",
                                                  "\"/opt/back\\\\\\\\slash/v\""}));

}  // namespace
