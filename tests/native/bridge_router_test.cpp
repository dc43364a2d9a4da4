/*
 * Checks how a bridge call finds its handler, how page events reach listeners, and how a save name
 * gets its extension. A routed call carries a name and an origin: the application's own function
 * may take it, and a plugin call has to pass the access check before a module can answer. The
 * event tests share one registry between direct calls and the event module, since an event kept by
 * the one must be delivered by the other. The extension tests are plain input and output pairs.
 */
#include "shell/bridge_router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_app.hpp"
#include "shell/event_registry.hpp"
#include "shell/gtk/modules/dialog_module.hpp"
#include "shell/modules/command_table_module.hpp"
#include "shell/modules/event_module.hpp"
#include "shell/permissions/access.hpp"

namespace {

using vintrel_lib::base::Json;
using vintrel_lib::base::Result;
using vintrel_lib::shell::BridgeRouter;
using vintrel_lib::shell::CallOrigin;
using vintrel_lib::shell::CommandTableModule;
using vintrel_lib::shell::EventRegistry;
using vintrel_lib::shell::Invocation;
using vintrel_lib::shell::permissions::check_command_access;
using vintrel_test::CallProbe;
using vintrel_test::FakeAppHandle;
using vintrel_test::FakeWindow;

// After an answered call exactly one of the two is set. If the call was left unanswered both stay
// empty, which no row of the routing table expects, so a lost call fails the comparison.
struct Answer {
  std::optional<Json> value;
  std::optional<std::string> error;
};

class Router : public ::testing::Test {
 protected:
  // The router gets its decisions as functions: the first admits or refuses a key for an origin,
  // the second offers the call to the application's own commands. The access check is the shell's
  // own one, so the expected refusals below depend on its grants.
  Router()
      : router_(
            app_,
            [](const std::string& key, const CallOrigin& origin) -> Result<void> {
              auto admitted = check_command_access(key, origin.window_label, origin.webview_label,
                                                   origin.local);
              if (!admitted) return vintrel_lib::base::fail(admitted.error());
              return {};
            },
            [this](vintrel_lib::shell::AppHandle&, Invocation call) {
              // Returning false leaves the call unresolved, so that the router can answer it. The
              // comparison is exact, which makes Own_Command a different, unknown name.
              if (call.name != "own_command") return false;
              ++own_calls_;
              call.resolve(Json("own"));
              return true;
            }),
        store_("store", {{"load", [](auto&, Invocation&) -> Result<Json> { return Json(7); }}}) {
    // The module is added in the body because store_ is declared after router_ and does not exist
    // yet while router_ is being built.
    router_.add_module(store_);
  }

  Answer call(const std::string& name, CallOrigin origin = {"main", "main", true}) {
    Answer answer;
    Invocation invocation;
    invocation.name = name;
    invocation.args = Json::object();
    // The callback writes into a local by reference, so the answer has to come before route
    // returns. A module that answers later would leave the returned Answer empty and then write to
    // a variable that is gone.
    invocation.resolve = [&answer](Result<Json> result) {
      if (result) {
        answer.value = result.value();
      } else {
        answer.error = result.error();
      }
    };
    router_.route(std::move(invocation), origin);
    return answer;
  }

  // The order matters: router_ is built with app_, so app_ has to come first.
  FakeAppHandle app_;
  BridgeRouter router_;
  CommandTableModule store_;
  int own_calls_ = 0;
};

TEST_F(Router, SendsEachNameWhereItBelongs) {
  struct Case {
    std::string name;
    CallOrigin origin;
    std::optional<Json> value;
    std::optional<std::string> error;
  };
  const CallOrigin local{"main", "main", true};
  // The three plugin:store|load rows differ only in origin: the local page in main gets 7, while
  // the same window with non-local content and a local page in another window are refused. A
  // granted command gets the "not supported" text both when its module is absent and when the
  // module, like store with its single load entry, lacks the command.
  const std::vector<Case> cases = {
      {"own_command", local, Json("own"), std::nullopt},
      {"Own_Command", local, std::nullopt, "Command Own_Command not found"},
      {"plugin:store|load", local, Json(7), std::nullopt},
      {"plugin:store|load",
       {"main", "main", false},
       std::nullopt,
       "Command plugin:store|load not allowed by ACL"},
      {"plugin:store|load",
       {"other", "other", true},
       std::nullopt,
       "Command plugin:store|load not allowed by ACL"},
      {"plugin:window|show", local, std::nullopt, "Command plugin:window|show not allowed by ACL"},
      // Granted, but no module here answers it.
      {"plugin:tray|new", local, std::nullopt, "plugin:tray|new is not supported on this platform"},
      {"plugin:store|keys", local, std::nullopt,
       "plugin:store|keys is not supported on this platform"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = call(c.name, c.origin);
    EXPECT_EQ(answer.value, c.value);
    EXPECT_EQ(answer.error, c.error);
  }
  // The count is 1 because just the first row carries the exact name; a second call would mean
  // that another name had reached the command.
  EXPECT_EQ(own_calls_, 1);
}

TEST(EventRegistry, TracksListenersPerWindow) {
  EventRegistry registry;
  EXPECT_TRUE(registry.windows_listening("file-opened").empty());
  registry.listen("main", "file-opened", 1);
  registry.listen("main", "file-opened", 2);
  registry.listen("main", "update-download-event", 3);
  // Two handlers in one window still list the window once, and removing handler 1 must not drop it
  // while handler 2 remains.
  EXPECT_EQ(registry.windows_listening("file-opened"), std::vector<std::string>{"main"});
  registry.unlisten("main", "file-opened", 1);
  EXPECT_EQ(registry.windows_listening("file-opened"), std::vector<std::string>{"main"});
  registry.unlisten("main", "file-opened", 2);
  EXPECT_TRUE(registry.windows_listening("file-opened").empty());
  // A reloaded page starts with no listeners.
  registry.forget_window("main");
  // Handler 3 was never removed by itself, so this shows that forgetting a window clears its
  // listeners for every event.
  EXPECT_TRUE(registry.windows_listening("update-download-event").empty());
}

// A page that subscribes late (still loading, or reloading) gets the latest event that nobody
// heard, once; events emitted without keeping are not held for it.
TEST(EventRegistry, HandsTheLatestUnheardEventToTheNextSubscriptionOnce) {
  EventRegistry registry;
  FakeAppHandle app;
  FakeWindow window("main");
  // The module works on the same registry that the test calls directly, so listening through it
  // can find what windows_listening_or_keep stored.
  auto events = make_event_module(registry);
  auto listen = [&](std::int64_t handler) {
    CallProbe probe;
    auto call = probe.call("plugin:event|listen", {{"event", "file-opened"}, {"handler", handler}},
                           &window);
    EXPECT_TRUE(events->handle(app, "listen", call));
    auto answer = probe.wait();
    // The listen command answers with the handler number it was given.
    EXPECT_TRUE(answer && answer->ok() && answer->value() == Json(handler));
  };
  // The list is cumulative: it holds everything delivered since the start of the test. The name
  // check would also catch the kept update-download-event being handed to a file-opened listener.
  auto delivered = [&] {
    std::vector<std::string> paths;
    for (const auto& event : app.events()) {
      EXPECT_EQ(event.name, "file-opened");
      paths.push_back(event.payload.get<std::string>());
    }
    return paths;
  };
  using Paths = std::vector<std::string>;

  // Nobody listens yet, so a.vrl is kept and then replaced by b.vrl. The third event has another
  // name and must not push b.vrl out.
  EXPECT_TRUE(registry.windows_listening_or_keep("file-opened", "/docs/a.vrl").empty());
  EXPECT_TRUE(registry.windows_listening_or_keep("file-opened", "/docs/b.vrl").empty());
  EXPECT_TRUE(registry.windows_listening_or_keep("update-download-event", "other").empty());
  listen(1);
  EXPECT_EQ(delivered(), (Paths{"/docs/b.vrl"}));
  listen(2);
  EXPECT_EQ(delivered(), (Paths{"/docs/b.vrl"})) << "delivered once only";

  // A window is listening, so it is returned for the caller to deliver to and nothing is kept. The
  // test does not deliver c.vrl itself, which is why it is missing from the lists below.
  EXPECT_EQ(registry.windows_listening_or_keep("file-opened", "/docs/c.vrl"), Paths{"main"});
  registry.forget_window("main");  // the page reloads
  EXPECT_TRUE(registry.windows_listening("file-opened").empty());
  EXPECT_TRUE(registry.windows_listening_or_keep("file-opened", "/docs/d.vrl").empty());
  listen(3);
  EXPECT_EQ(delivered(), (Paths{"/docs/b.vrl", "/docs/d.vrl"})) << "c was heard, so not kept";
}

TEST(SaveDialog, AppendsTheFilterExtensionToANameWithoutOne) {
  using vintrel_lib::shell::gtk::with_default_extension;
  // An existing extension is kept, whatever it is and in any case. A leading dot starts a name and
  // not an extension, so .vrl becomes .vrl.vrl, and the dot in the folder u.d does not count for
  // plan.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/u/plan", "/home/u/plan.vrl"},     {"/home/u/plan.vrl", "/home/u/plan.vrl"},
      {"/home/u/plan.VRL", "/home/u/plan.VRL"}, {"/home/u/plan.txt", "/home/u/plan.txt"},
      {"/home/u/.vrl", "/home/u/.vrl.vrl"},     {"/home/u.d/plan", "/home/u.d/plan.vrl"},
  };
  for (const auto& [picked, saved] : cases) {
    EXPECT_EQ(with_default_extension(picked, "vrl"), saved) << picked;
  }
  // With no filter extension the name stays as picked, without a trailing dot.
  EXPECT_EQ(with_default_extension("/home/u/plan", ""), "/home/u/plan");
}

}  // namespace
