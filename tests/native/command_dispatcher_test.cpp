/*
 * Checks which calls the application's own dispatcher takes and what it answers. A CallProbe
 * builds each invocation and collects its answers, while the fake app supplies windows, managed
 * state and workers that can be held. The dispatcher returns true for a name it knows, even if the
 * command then fails, and false without any effect for other names. Synchronous commands answer
 * before it returns; asynchronous ones post one task and answer from there. The last tests cover
 * the startup file's storage and the notation that its log lines use.
 */
#include "app/command_dispatcher.hpp"
#include "shell/bridge_router.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/application/get_startup_file.hpp"
#include "fakes/fake_app.hpp"
#include "shell/log_text.hpp"
#include "types/app_state.hpp"

namespace {

namespace fs = std::filesystem;
using vintrel_lib::app::command_dispatcher;
using vintrel_lib::shell::command_not_found;
using vintrel_lib::types::AppState;
using vintrel_test::CallProbe;
using vintrel_test::FakeAppHandle;
using vintrel_test::FakeWindow;
using vintrel_test::Json;
using vintrel_test::LogCapture;

fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "vintrel-dispatch-XXXXXX").string();
  return fs::path(::mkdtemp(pattern.data()));
}

// What a call is answered with: a JSON value, or a rejection text.
struct Answer {
  // A table row sets exactly one of the two through resolves or rejects, and the test uses value
  // to tell which outcome to expect.
  std::optional<Json> value;
  std::optional<std::string> rejection;
};

Answer resolves(Json value) { return {std::move(value), std::nullopt}; }
Answer rejects(std::string text) { return {std::nullopt, std::move(text)}; }

struct DispatchCase {
  const char* name;
  Json args;
  // True if the command must answer from a posted task, false if it must answer before the
  // dispatcher returns. Argument errors of an asynchronous command also come from its task.
  bool async;
  Answer answer;
};

// The file path of atomic_write rows is filled in per run, inside a fresh folder.
const char* const kTarget = "@target";

// Arguments are checked before the command does its work, so a row whose arguments are accepted is
// known by a later error, such as the missing printer or store. Bytes run from 0 to 255: 256 and
// -1 are invalid values, while 1.5 and "7" are invalid types. A binary value is accepted for data
// but not for printer. An absent target and a null one count the same. The printer rows hold where
// the commands see no printers.
std::vector<DispatchCase> dispatch_cases() {
  return {
      {"show_window", Json::object(), false, resolves(nullptr)},
      {"atomic_write",
       {{"filePath", kTarget}},
       true,
       rejects("invalid args `content` for command `atomic_write`: missing required key content")},
      {"atomic_write", Json::object(), true,
       rejects(
           "invalid args `filePath` for command `atomic_write`: missing required key filePath")},
      {"atomic_write",
       {{"filePath", 5}, {"content", "x"}},
       true,
       rejects("invalid args `filePath` for command `atomic_write`: invalid type: integer `5`, "
               "expected a string")},
      {"atomic_write",
       {{"filePath", kTarget}, {"content", nullptr}},
       true,
       rejects("invalid args `content` for command `atomic_write`: invalid type: null, expected "
               "a string")},
      {"print",
       {{"printer", "Desk"}, {"data", {0, 256}}},
       true,
       rejects("invalid args `data` for command `print`: invalid value: integer `256`, expected "
               "u8")},
      {"print",
       {{"printer", "Desk"}, {"data", {-1}}},
       true,
       rejects("invalid args `data` for command `print`: invalid value: integer `-1`, expected "
               "u8")},
      {"print",
       {{"printer", "Desk"}, {"data", {1.5}}},
       true,
       rejects("invalid args `data` for command `print`: invalid type: floating point `1.5`, "
               "expected u8")},
      {"print",
       {{"printer", "Desk"}, {"data", {"7"}}},
       true,
       rejects("invalid args `data` for command `print`: invalid type: string \"7\", expected "
               "u8")},
      {"print",
       {{"printer", "Desk"}, {"data", "\x1b@"}},
       true,
       rejects("invalid args `data` for command `print`: invalid type: string \"\\u001b@\", "
               "expected a sequence")},
      {"print",
       {{"data", {1}}},
       true,
       rejects("invalid args `printer` for command `print`: missing required key printer")},
      {"print",
       {{"printer", true}, {"data", {1}}},
       true,
       rejects("invalid args `printer` for command `print`: invalid type: boolean `true`, "
               "expected a string")},
      {"print",
       {{"printer", "Desk"}, {"data", {0, 255}}},
       true,
       rejects("Printer 'Desk' not found in system")},
      {"print",
       {{"printer", "Desk"}, {"data", Json::binary({0, 128, 255})}},
       true,
       rejects("Printer 'Desk' not found in system")},
      {"print",
       {{"printer", Json::binary({1})}, {"data", Json::binary({1})}},
       true,
       rejects("invalid args `printer` for command `print`: invalid type: byte array, expected "
               "a string")},
      {"get_all_printers", Json::object(), true, resolves(Json::array())},
      {"check_for_update", Json::object(), true,
       rejects("Unable to access store: the store module is not running")},
      {"check_for_update",
       {{"target", nullptr}},
       true,
       rejects("Unable to access store: the store module is not running")},
      {"check_for_update",
       {{"target", "linux-x86_64"}},
       true,
       rejects("Unable to access store: the store module is not running")},
      {"check_for_update",
       {{"target", {{"os", "linux"}}}},
       true,
       rejects("invalid args `target` for command `check_for_update`: invalid type: map, "
               "expected a string or null")},
      {"download_and_install_update", Json::object(), true,
       rejects("Update state not initialized")},
  };
}

TEST(CommandDispatcher, AnswersEachCommandOrItsArgumentError) {
  // The row is copied because the target path is written into its arguments below.
  for (DispatchCase c : dispatch_cases()) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    const fs::path dir = make_temp_dir();
    const fs::path target = dir / "plan.vrl";
    for (const char* key : {"filePath", "content"}) {
      // The contains check has to come first: on a JSON object that is not const, operator[]
      // inserts a missing key as null, which would turn the "missing required key" rows into
      // "invalid type: null" ones.
      if (c.args.contains(key) && c.args[key] == kTarget) c.args[key] = target.string();
    }
    FakeAppHandle app;
    FakeWindow window;
    CallProbe probe;
    // Held workers cannot run a task yet, so the count of 0 answers below does not depend on
    // thread timing.
    app.workers.hold();

    // The result is true for every row, rejected ones included, as it says that the name was taken
    // and not that the command succeeded.
    EXPECT_TRUE(command_dispatcher(app, probe.call(c.name, c.args, &window)));

    // A synchronous command has answered by now; an asynchronous one waits for its task.
    EXPECT_EQ(probe.answer_count(), c.async ? 0 : 1);
    // Exactly one task is posted for an asynchronous command and none for a synchronous one.
    EXPECT_EQ(app.workers.posted(), c.async ? 1 : 0);
    app.workers.release();
    const auto answer = probe.wait();
    ASSERT_TRUE(answer.has_value());
    if (c.answer.value) {
      ASSERT_TRUE(answer->ok()) << answer->error();
      EXPECT_EQ(answer->value(), *c.answer.value);
    } else {
      ASSERT_FALSE(answer->ok());
      EXPECT_EQ(answer->error(), *c.answer.rejection);
    }
    // Counting again once the workers are idle catches a command that answers a second time after
    // its first answer.
    app.workers.wait_idle();
    EXPECT_EQ(probe.answer_count(), 1);
    // A refused call never reaches the file system.
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
  }
}

TEST(CommandDispatcher, LeavesOtherNamesToTheBridge) {
  // Names match exactly: other capitals, a trailing space and the beginning of get_startup_file
  // are all unknown.
  for (const char* name : {"Show_Window", "ATOMIC_WRITE", "atomic_write ", "get_startup", "",
                           "plugin:fs|read_text_file", "open_file"}) {
    SCOPED_TRACE(name);
    FakeAppHandle app;
    CallProbe probe;
    EXPECT_FALSE(command_dispatcher(app, probe.call(name)));
    // A false result leaves the call to whoever asked, so by then it may have neither answered nor
    // posted anything; otherwise the call could be answered twice.
    app.workers.wait_idle();
    EXPECT_EQ(probe.answer_count(), 0);
    EXPECT_EQ(app.workers.posted(), 0);
  }
  EXPECT_EQ(command_not_found("Show_Window"), "Command Show_Window not found");
}

TEST(CommandDispatcher, ShowWindowActsOnTheCallingWindow) {
  FakeAppHandle app;
  FakeWindow main_window("main");
  FakeWindow caller("other");
  // Just the main window is registered with the app. The calling window is known from the
  // invocation alone, so a lookup through the app would show the wrong one.
  app.add_window(main_window);
  CallProbe probe;
  ASSERT_TRUE(command_dispatcher(app, probe.call("show_window", Json::object(), &caller)));
  EXPECT_TRUE(caller.visible);
  EXPECT_FALSE(main_window.visible);
}

TEST(CommandDispatcher, ShowWindowFailureIsTheRejection) {
  FakeAppHandle app;
  FakeWindow window;
  // Makes the fake window's focus step fail with this text, which the command must pass on behind
  // its own prefix.
  window.focus_failure = "no focus";
  CallProbe probe;
  ASSERT_TRUE(command_dispatcher(app, probe.call("show_window", Json::object(), &window)));
  const auto answer = probe.wait();
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error(), "Failed to focus window: no focus");
}

TEST(CommandDispatcher, StartupFileIsAnsweredOnceThenNull) {
  FakeAppHandle app;
  auto state = std::make_shared<AppState>();
  // The path is stored before any call, as it would be when a document is given at launch and the
  // page asks for it later.
  state->store_startup_file("/docs/plan.vrl");
  app.state().manage(state);
  LogCapture log(vintrel_lib::shell::logging::kApplication);

  CallProbe first;
  ASSERT_TRUE(command_dispatcher(app, first.call("get_startup_file")));
  // The answer is there as soon as the dispatcher returns, so reading the file needs no worker.
  ASSERT_EQ(first.answer_count(), 1);
  EXPECT_EQ(first.wait()->value(), Json("/docs/plan.vrl"));

  CallProbe second;
  ASSERT_TRUE(command_dispatcher(app, second.call("get_startup_file")));
  ASSERT_EQ(second.answer_count(), 1);
  // The first call took the path out of the state, so a page that asks again gets null and does
  // not open the document twice.
  EXPECT_EQ(second.wait()->value(), Json(nullptr));

  // Four lines belong to the first call and three to the second. The path appears in the debug
  // notation, Some("...") or None, checked in the last test.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "DEBUG 🔍 APPLICATION - Retrieving startup file",
                             "DEBUG 📄 APPLICATION - File found: Some(\"/docs/plan.vrl\")",
                             "DEBUG 🗑️ APPLICATION - File removed from state after retrieval",
                             "INFO ✅ APPLICATION - Startup file processed successfully",
                             "DEBUG 🔍 APPLICATION - Retrieving startup file",
                             "DEBUG 📄 APPLICATION - File found: None",
                             "DEBUG ℹ️ APPLICATION - No startup file pending",
                         }));
}

TEST(CommandDispatcher, StartupFileWithoutManagedStateIsRejected) {
  // No AppState is managed here. The command must answer with a rejection that names the field and
  // the command.
  FakeAppHandle app;
  CallProbe probe;
  ASSERT_TRUE(command_dispatcher(app, probe.call("get_startup_file")));
  const auto answer = probe.wait();
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error(), "state not managed for field `state` on command `get_startup_file`");
}

TEST(StartupFile, StoringReplacesTheEarlierPath) {
  AppState state;
  state.store_startup_file("/docs/a.vrl");
  // There is one slot and not a queue: the second path overwrites the first, and taking it leaves
  // the slot empty.
  state.store_startup_file("/docs/b.vrl");
  EXPECT_EQ(state.take_startup_file(), "/docs/b.vrl");
  EXPECT_EQ(state.take_startup_file(), std::nullopt);
}

TEST(StartupFile, DebugNotationEscapesWhatWouldHideInALogLine) {
  using vintrel_lib::shell::logging::debug_optional;
  using vintrel_lib::shell::logging::debug_quoted;
  // Quotes, backslashes and control characters are escaped, while an apostrophe, accented letters
  // and emoji stay readable. U+202E is escaped because it reverses the direction of the text after
  // it and could disguise a name. Bytes that are not UTF-8 appear as \xFF and \xC3. The row with a
  // zero byte gives its length, 3, because a plain literal would end at that byte.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/docs/plan.vrl", R"("/docs/plan.vrl")"},
      {"", R"("")"},
      {"say \"hi\".vrl", R"("say \"hi\".vrl")"},
      {"C:\\plan.vrl", R"("C:\\plan.vrl")"},
      {"it's.vrl", R"("it's.vrl")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x1b[31m\x7f", R"("\u{1b}[31m\u{7f}")"},
      {"\u202eevil", R"("\u{202e}evil")"},
      {"Éléments ✓ 😀", R"("Éléments ✓ 😀")"},
      {"bad\xff\xc3", R"("bad\xFF\xC3")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(debug_quoted(c.text), c.shown);
  }
  // The quotes inside Some(...) keep a file named None, shown as Some("None"), apart from an
  // absent path, shown as None.
  EXPECT_EQ(debug_optional(std::string("/a \"b\".vrl")), R"(Some("/a \"b\".vrl"))");
  EXPECT_EQ(debug_optional(std::nullopt), "None");
}

}  // namespace
