/*
 * Drives the store commands through StoreModule::handle and compares their answers with the
 * registry and with the JSON files on disk. A load answers a rid, which later commands pass back
 * to name the store. The module and the tests share one StoreRegistry, so a change made by a
 * command is visible to native code and the reverse. Changes reach the disk by a delayed automatic
 * save, an explicit save, on_exit or the registry's destruction, and the tests pick the delay so
 * that the path under test is the one that writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/acl_fakes.hpp"
#include "shell/modules/store/store_module.hpp"
#include "shell/modules/store/store_registry.hpp"

namespace {

using namespace vintrel_lib;
using namespace std::chrono_literals;
using base::Json;
using shell::modules::StoreModule;
using shell::modules::StoreRegistry;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Waits for a condition that another thread makes true.
template <class Fn>
bool eventually(Fn fn, std::chrono::milliseconds timeout = 3s) {
  // The steady clock keeps the deadline right even if the system time is changed during the wait.
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (fn()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return fn();
}

class StoreModuleTest : public testing::Test {
 protected:
  StoreModuleTest() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/acl-store-XXXXXX";
    root = ::mkdtemp(pattern);
    // Only root exists at this point. Tests that need a file beforehand create the folder
    // themselves, and the others leave that to the first save.
    folder = root / "data" / "com.vintrel";
    registry = std::make_shared<StoreRegistry>(folder);
    module = std::make_unique<StoreModule>(registry);
    EXPECT_TRUE(module->initialize(app).ok());
  }
  ~StoreModuleTest() override {
    module.reset();
    registry.reset();
    fs::remove_all(root);
  }

  // The answer of one call; the fake runs spawned work at once.
  base::Result<Json> call(const std::string& command, Json args) {
    // Stays empty until the callback runs, which tells a command that was accepted but never
    // answered from one that answered with an error.
    std::optional<base::Result<Json>> answer;
    shell::Invocation invocation{"plugin:store|" + command, std::move(args), nullptr,
                                 [&](base::Result<Json> result) { answer = std::move(result); }};
    EXPECT_TRUE(module->handle(app, command, invocation)) << command;
    EXPECT_TRUE(answer.has_value()) << command;
    // After a missing answer the test goes on with an ordinary error, since reading the empty
    // optional would be undefined.
    return answer ? std::move(*answer) : base::Result<Json>(base::fail("no answer"));
  }
  // For commands expected to succeed. A failure is recorded with its error text and gives a null
  // Json, so the test carries on and later checks may fail as a consequence.
  Json ok(const std::string& command, Json args) {
    auto result = call(command, std::move(args));
    EXPECT_TRUE(result.ok()) << command << ": " << (result.ok() ? "" : result.error());
    return result.ok() ? result.value() : Json();
  }
  // auto_save is either a boolean or a delay in milliseconds: false asks for no automatic saving,
  // and 20 asks for a save about 20 ms after a change.
  Json load(const std::string& name, Json auto_save) {
    return ok("load", {{"path", name}, {"autoSave", auto_save}});
  }
  fs::path file(const std::string& name) const { return folder / name; }

  fs::path root;
  fs::path folder;
  acl_fakes::FakeApp app;
  std::shared_ptr<StoreRegistry> registry;
  std::unique_ptr<StoreModule> module;
};

TEST_F(StoreModuleTest, PageAndNativeReadersShareOneStore) {
  Json rid = load("configuration.json", true);
  // Loading an open store again answers the same rid, even with another autoSave value.
  EXPECT_EQ(load("configuration.json", false), rid);
  EXPECT_EQ(ok("get_store", {{"path", "configuration.json"}}), rid);
  // get_store only looks up: a store that was never loaded gives null and is not opened.
  EXPECT_EQ(ok("get_store", {{"path", "other.json"}}), Json(nullptr));

  auto native = app.state().try_get<StoreRegistry>();
  ASSERT_EQ(native, registry);
  auto store = native->open("configuration.json");
  ASSERT_TRUE(store.ok());
  ok("set", {{"rid", rid}, {"key", "updateChannel"}, {"value", {{"value", "beta"}}}});
  EXPECT_EQ(store.value()->get("updateChannel"), (Json{{"value", "beta"}}));

  store.value()->set("lastPrinter", Json{{"value", "HP"}});
  // get answers a pair, the value and whether the key was found, so a stored null can be told from
  // a missing key.
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "lastPrinter"}}),
            Json::array({Json{{"value", "HP"}}, true}));
  EXPECT_NE(load("second.json", true), rid);
}

TEST_F(StoreModuleTest, LaterLoadWithoutAutoSaveKeepsItOn) {
  Json rid = load("configuration.json", 20);
  load("configuration.json", false);  // the consent check
  ok("set", {{"rid", rid}, {"key", "printOption"}, {"value", {{"value", "folder_or_task"}}}});
  ASSERT_TRUE(eventually([&] { return fs::exists(file("configuration.json")); }));
  // The content is parsed as soon as the name exists, so this relies on a save putting a finished
  // file in place instead of filling it there.
  EXPECT_EQ(Json::parse(read_file(file("configuration.json"))),
            (Json{{"printOption", {{"value", "folder_or_task"}}}}));
}

TEST_F(StoreModuleTest, LaterLoadWithAutoSaveTurnsItOn) {
  Json rid = load("configuration.json", false);
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  // With automatic saving off, the set changes memory only and plans nothing.
  EXPECT_EQ(registry->saves_planned(), 0u);
  EXPECT_FALSE(fs::exists(file("configuration.json")));
  // No further set follows, so this load must itself plan a save for the change already pending.
  load("configuration.json", 20);
  ASSERT_TRUE(eventually([&] { return fs::exists(file("configuration.json")); }));
  EXPECT_EQ(Json::parse(read_file(file("configuration.json"))), (Json{{"a", 1}}));
}

TEST_F(StoreModuleTest, AutomaticSaveLandsShortlyAfterAChange) {
  Json rid = ok("load", {{"path", "configuration.json"}});  // automatic saving by default
  // Taken before the set, so the measured span includes the whole delay. Polling can only lengthen
  // it, which is why a lower bound is checked.
  auto before = std::chrono::steady_clock::now();
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", {{"value", true}}}});
  ASSERT_TRUE(eventually([&] { return fs::exists(file("configuration.json")); }));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 90ms);
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", {{"value", false}}}});
  // The file already exists from the first save, so its presence proves nothing here; the wait is
  // for the new content.
  EXPECT_TRUE(eventually(
      [&] { return read_file(file("configuration.json")).find("false") != std::string::npos; }));
}

TEST_F(StoreModuleTest, PendingChangesAreFlushedAtExit) {
  // A delay of 60 seconds is far longer than the test, so the file can only come from on_exit.
  Json rid = load("configuration.json", 60000);
  ok("set", {{"rid", rid}, {"key", "recentFiles"}, {"value", {{"value", {"/d/a.vrl"}}}}});
  EXPECT_FALSE(fs::exists(file("configuration.json")));
  module->on_exit(app);
  EXPECT_EQ(Json::parse(read_file(file("configuration.json"))),
            (Json{{"recentFiles", {{"value", {"/d/a.vrl"}}}}}));
}

TEST_F(StoreModuleTest, NothingIsWrittenUntilAKeyIsSet) {
  Json rid = load("configuration.json", 10);
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "lastPrinter"}}), Json::array({nullptr, false}));
  EXPECT_EQ(registry->saves_planned(), 0u);
  // Reading a missing key leaves the store unchanged, so the flush at exit has nothing to write
  // and must not create an empty file.
  module->on_exit(app);
  EXPECT_FALSE(fs::exists(file("configuration.json")));
}

TEST_F(StoreModuleTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  fs::create_directories(folder);
  write_file(file("configuration.json"), R"({"old":{"value":1}})");
  // A second name for the old file shows whether it was rewritten in place.
  ASSERT_EQ(::link(file("configuration.json").c_str(), (root / "old-link").c_str()), 0);
  ::chmod(file("configuration.json").c_str(), 0640);

  Json rid = load("configuration.json", false);
  ok("set", {{"rid", rid}, {"key", "new"}, {"value", {{"value", 2}}}});
  ok("save", {{"rid", rid}});

  // The hard link still names the old file's data. A save that wrote in place would show the new
  // key here too; a new file moved over the name leaves it untouched.
  EXPECT_EQ(read_file(root / "old-link"), R"({"old":{"value":1}})");
  EXPECT_EQ(Json::parse(read_file(file("configuration.json"))),
            (Json{{"old", {{"value", 1}}}, {"new", {{"value", 2}}}}));
  struct stat info {};
  ASSERT_EQ(::stat(file("configuration.json").c_str(), &info), 0);
  // A replacement file starts with its own permissions, so 0640 survives only if the save carries
  // it over. The mask drops the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  // Comparing the full listing catches a leftover temporary file whatever it is called. The hard
  // link sits in root, so it isn't listed.
  EXPECT_EQ(names, std::vector<std::string>{"configuration.json"});
}

TEST_F(StoreModuleTest, AStoreFileThatIsALinkStaysALink) {
  fs::create_directories(folder);
  write_file(root / "dotfiles.json", R"({"a":1})");
  fs::create_symlink(root / "dotfiles.json", file("configuration.json"));
  Json rid = load("configuration.json", false);
  ok("set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
  ok("save", {{"rid", rid}});
  // Moving a new file over the link's own name would turn it into a regular file and leave
  // dotfiles.json stale, so the save has to replace the target instead.
  EXPECT_TRUE(fs::is_symlink(file("configuration.json")));
  EXPECT_EQ(Json::parse(read_file(root / "dotfiles.json")), (Json{{"a", 1}, {"b", 2}}));
}

TEST_F(StoreModuleTest, KeysItDoesNotKnowStayAsTheyWere) {
  fs::create_directories(folder);
  write_file(file("configuration.json"),
             R"({"zeta":{"value":[1,{"b":2,"a":1}]},"lastPrinter":"bare","alpha":null})");
  Json rid = load("configuration.json", false);
  ok("set", {{"rid", rid}, {"key", "printBreadcrumb"}, {"value", {{"value", false}}}});
  ok("save", {{"rid", rid}});
  Json saved = Json::parse(read_file(file("configuration.json")));
  // The text is compared so that order counts: zeta stays before alpha, b before a inside it, and
  // the new key comes last. The bare string and the null also pass through without gaining a
  // "value" wrapper.
  EXPECT_EQ(saved.dump(), R"({"zeta":{"value":[1,{"b":2,"a":1}]},"lastPrinter":"bare",)"
                          R"("alpha":null,"printBreadcrumb":{"value":false}})");
}

struct UnreadableCase {
  // Used as the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  std::string what;
  std::string content;
};

class UnparsableFile : public StoreModuleTest,
                       public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnparsableFile, IsKeptAsideBeforeItIsReplaced) {
  fs::create_directories(folder);
  write_file(file("configuration.json"), GetParam().content);
  Json rid = load("configuration.json", false);
  // A file that can't be parsed loads as an empty store, not as an error.
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
  EXPECT_FALSE(fs::exists(file("configuration.json.bak"))) << "nothing is moved by reading";

  ok("set", {{"rid", rid}, {"key", "lastPrinter"}, {"value", {{"value", "HP"}}}});
  ok("save", {{"rid", rid}});
  // The first save keeps the old bytes exactly, even those that aren't valid UTF-8, before the new
  // store takes the name.
  EXPECT_EQ(read_file(file("configuration.json.bak")), GetParam().content);
  EXPECT_EQ(Json::parse(read_file(file("configuration.json"))),
            (Json{{"lastPrinter", {{"value", "HP"}}}}));

  // Once the file is a store again, later saves leave the kept copy alone.
  ok("set", {{"rid", rid}, {"key", "lastPrinter"}, {"value", {{"value", "Zebra"}}}});
  // If each save made a copy, this one would overwrite the .bak with the store holding "HP" and
  // the original content would be lost.
  ok("save", {{"rid", rid}});
  EXPECT_EQ(read_file(file("configuration.json.bak")), GetParam().content);
}

// "[1,2,3]" is valid JSON but has no keys, so it counts as unreadable too, and the byte 0xff can't
// occur in UTF-8.
INSTANTIATE_TEST_SUITE_P(Files, UnparsableFile,
                         testing::Values(UnreadableCase{"truncated", R"({"lastPrinter":{"val)"},
                                         UnreadableCase{"not_an_object", "[1,2,3]"},
                                         UnreadableCase{"empty", ""},
                                         UnreadableCase{"bad_utf8", "{\"a\":\"\xff\"}"}),
                         [](const auto& info) { return info.param.what; });

TEST_F(StoreModuleTest, WellFormedFileIsNotKeptAside) {
  fs::create_directories(folder);
  // An empty object also loads with length 0, but it is a valid store, so an empty result alone
  // must not trigger the copy.
  write_file(file("configuration.json"), "{}");
  Json rid = load("configuration.json", false);
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  ok("save", {{"rid", rid}});
  EXPECT_FALSE(fs::exists(file("configuration.json.bak")));
}

TEST_F(StoreModuleTest, AFolderInTheWayIsNotReplaced) {
  // The inner folder makes the obstacle non-empty, so its survival shows that nothing was cleared
  // away to make room.
  fs::create_directories(file("configuration.json") / "inside");
  Json rid = load("configuration.json", false);
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  // The load was accepted although the path is a folder; the failure appears only when the store
  // has to be written.
  EXPECT_FALSE(call("save", {{"rid", rid}}).ok());
  EXPECT_TRUE(fs::is_directory(file("configuration.json") / "inside"));
}

TEST_F(StoreModuleTest, DataFolderIsCreatedWhenMissing) {
  ASSERT_FALSE(fs::exists(folder));
  Json rid = load("configuration.json", false);
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  ok("save", {{"rid", rid}});
  EXPECT_TRUE(fs::exists(file("configuration.json")));
}

TEST_F(StoreModuleTest, ReloadReadsTheFileAndDropsUnsavedChanges) {
  fs::create_directories(folder);
  write_file(file("s.json"), R"({"a":1})");
  Json rid = load("s.json", false);
  ok("set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
  write_file(file("s.json"), R"({"c":3})");
  ok("reload", {{"rid", rid}});
  // Reload replaces the content and doesn't merge: b was never saved and a is gone from the file,
  // so only c remains.
  EXPECT_EQ(ok("entries", {{"rid", rid}}), Json::array({Json::array({"c", 3})}));
}

TEST_F(StoreModuleTest, ListenersHearEveryChangeAndMayReadTheStore) {
  fs::create_directories(folder);
  write_file(file("s.json"), R"({"a":1})");
  Json rid = load("s.json", false);
  auto store = registry->find("s.json");
  std::vector<Json> heard;
  // Reading the store from the listener would deadlock if it were told under the store's lock.
  const auto id = store->add_listener(
      [&](const shell::modules::Store& changed) { heard.push_back(changed.get("a").value_or(0)); });

  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 2}});
  ok("delete", {{"rid", rid}, {"key", "a"}});
  write_file(file("s.json"), R"({"a":5})");
  ok("reload", {{"rid", rid}});
  ok("clear", {{"rid", rid}});
  store->remove_listener(id);
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 9}});

  // The set gives 2, the delete gives 0 because a is missing, the reload gives 5 and the clear
  // gives 0 again. The set to 9 comes after the listener is removed, so there is no fifth entry.
  EXPECT_EQ(heard, (std::vector<Json>{2, 0, 5, 0}));
}

TEST_F(StoreModuleTest, CommandsAnswerAsTheyShould) {
  Json rid = load("s.json", false);
  ok("set", {{"rid", rid}, {"key", "b"}, {"value", {1, 2}}});
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", nullptr}});
  struct Case {
    std::string command;
    Json args;
    Json answer;
  };
  // The cases run in order on one store, and later answers depend on earlier ones. b was set
  // before a, so keys, values and entries list b first. The null under a counts as present: has is
  // true and length is 2. Deleting b twice answers true, then false.
  const std::vector<Case> cases = {
      {"get", {{"key", "b"}}, Json::array({{1, 2}, true})},
      {"get", {{"key", "a"}}, Json::array({nullptr, true})},
      {"get", {{"key", "x"}}, Json::array({nullptr, false})},
      {"has", {{"key", "a"}}, true},
      {"has", {{"key", "x"}}, false},
      {"keys", Json::object(), {"b", "a"}},
      {"values", Json::object(), Json::array({{1, 2}, nullptr})},
      {"entries", Json::object(), Json::array({Json::array({"b", {1, 2}}), {"a", nullptr}})},
      {"length", Json::object(), 2},
      {"delete", {{"key", "b"}}, true},
      {"delete", {{"key", "b"}}, false},
      {"length", Json::object(), 1},
      {"clear", Json::object(), nullptr},
      {"length", Json::object(), 0},
      {"set", {{"key", "z"}, {"value", 0}}, nullptr},
      {"reset", Json::object(), nullptr},
      {"keys", Json::object(), Json::array()},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    // The rid is known only once the store is loaded, so it is added here and not in the table.
    args["rid"] = rid;
    EXPECT_EQ(ok(c.command, args), c.answer) << c.command << " " << c.args.dump();
  }
}

TEST_F(StoreModuleTest, BadArgumentsAreRefused) {
  Json rid = load("s.json", false);
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // A rid of 999 has the right form and fails only at the lookup, while -1 is refused as an
  // argument. A wrong type and a missing key also give different messages.
  const std::vector<Case> cases = {
      {"get",
       {{"key", "a"}},
       "invalid args `rid` for command `get`: command get missing required key rid"},
      {"get", {{"rid", 999}, {"key", "a"}}, "no store with resource id 999"},
      {"get",
       {{"rid", -1}, {"key", "a"}},
       "invalid args `rid` for command `get`: invalid type: number, expected a non-negative "
       "integer"},
      {"get",
       {{"rid", rid}, {"key", 5}},
       "invalid args `key` for command `get`: invalid type: number, expected a string"},
      {"set",
       {{"rid", rid}, {"key", "a"}},
       "invalid args `value` for command `set`: command set missing required key value"},
      {"load",
       {{"path", "s.json"}, {"autoSave", "yes"}},
       "invalid args `autoSave` for command `load`: invalid type: string, expected a boolean or "
       "a number of milliseconds"},
      {"load", Json::object(),
       "invalid args `path` for command `load`: command load missing required key path"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.args);
    // Stops the test on an unexpected success, because there would be no error to read on the next
    // line.
    ASSERT_FALSE(result.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(StoreModuleTest, UnknownCommandIsNotAnswered) {
  shell::Invocation invocation{"plugin:store|drop", Json::object(), nullptr,
                               [](base::Result<Json>) { FAIL() << "answered"; }};
  // An unknown command is declined by returning false, and the callback stays unused. The call
  // helper doesn't fit here, as it expects both a true return and an answer.
  EXPECT_FALSE(module->handle(app, "drop", invocation));
}

class StorePath : public StoreModuleTest, public testing::WithParamInterface<std::string> {};

TEST_P(StorePath, OutsideTheDataFolderIsRefused) {
  // Both commands check the name first, so get_store answers an error here and not the null it
  // gives for a valid name that isn't loaded.
  for (const char* command : {"load", "get_store"}) {
    auto result = call(command, {{"path", GetParam()}});
    ASSERT_FALSE(result.ok()) << command << " " << GetParam();
    EXPECT_EQ(result.error(), "invalid store path \"" + GetParam() +
                                  "\": a store is a plain file name in the application data "
                                  "folder");
  }
  EXPECT_FALSE(fs::exists(root / "escaped.json"));
}

// The explicit length of 7 keeps the zero byte and what follows it. Built from the literal alone,
// the string would end after "s", which is a plain file name.
INSTANTIATE_TEST_SUITE_P(Paths, StorePath,
                         testing::Values("", ".", "..", "../escaped.json", "sub/s.json",
                                         "/tmp/s.json", "s.json/", std::string("s\0.json", 7)));

TEST(StoreRegistry, DefaultFolderIsNamedAfterTheIdentifier) {
  EXPECT_EQ(StoreRegistry::default_folder().filename(), "com.vintrel");
}

TEST(StoreRegistry, DestroyingItSavesPendingChanges) {
  char pattern[] = "/tmp/acl-store-XXXXXX";
  fs::path folder = ::mkdtemp(pattern);
  {
    StoreRegistry registry(folder);
    // The 60 second delay can't run out within the block, so the write must come from the
    // registry's destruction at its end.
    auto store = registry.open("s.json", 60s);
    ASSERT_TRUE(store.ok());
    store.value()->set("k", 1);
  }
  EXPECT_EQ(Json::parse(read_file(folder / "s.json")), (Json{{"k", 1}}));
  fs::remove_all(folder);
}

TEST(StoreRegistry, ConcurrentWritersAllLand) {
  char pattern[] = "/tmp/acl-store-XXXXXX";
  fs::path folder = ::mkdtemp(pattern);
  {
    StoreRegistry registry(folder);
    // A delay of 1 ms lets automatic saves run while the writers are still changing the store.
    auto store = registry.open("s.json", 1ms).value();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&, t] {
        // Keys such as "2-57" are distinct across threads, so 4 writers with 100 keys each must
        // leave 400 entries, and a lost write shows as a smaller count.
        for (int i = 0; i < 100; ++i) store->set(std::to_string(t) + "-" + std::to_string(i), i);
      });
    }
    // The threads use the store and must be finished before the block ends; destroying a thread
    // that is still joinable would also terminate the process.
    for (auto& writer : writers) writer.join();
  }
  // Read after the block, once the registry's destruction has saved what the last automatic save
  // missed.
  EXPECT_EQ(Json::parse(read_file(folder / "s.json")).size(), 400u);
  fs::remove_all(folder);
}

}  // namespace
