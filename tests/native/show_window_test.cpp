/*
 * Drives show_window with a fake window whose show and focus can be made to fail, and checks the
 * result, the exact log lines and the state the window is left in. The table covers the order of
 * the two steps: focus is tried only after show has succeeded, and a failure in either becomes the
 * error returned. Separate tests cover a repeated call and a call without a window.
 */
#include "commands/application/show_window.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_app.hpp"

namespace {

using vintrel_lib::commands::application::show_window;
using vintrel_test::FakeWindow;
using vintrel_test::LogCapture;
using Lines = std::vector<std::string>;

// Each entry is the level followed by the message, the form in which the capture returns its
// lines.
const Lines kShownAndFocused = {
    "DEBUG 🪟 APPLICATION - Showing and focusing window",
    "INFO ✅ APPLICATION - Window made visible",
    "INFO ✅ APPLICATION - Focus set on window",
    "INFO 🎯 APPLICATION - Window shown and focused successfully",
};

struct ShowCase {
  const char* name;
  bool visible_before;
  bool minimized;
  // The text the fake fails with; an empty optional lets that step succeed.
  std::optional<std::string> show_failure;
  std::optional<std::string> focus_failure;
  // The full error expected from the call; when it is empty the call must succeed.
  std::optional<std::string> rejection;
  Lines lines;
  bool visible_after;
  bool focused_after;
  // Tells a focus that was never tried (0, after a failed show) from one that was tried and
  // refused (1), since both leave the window unfocused.
  int focus_calls;
};

const ShowCase kShowCases[] = {
    {"hidden window is shown and focused",
     false,
     false,
     {},
     {},
     {},
     kShownAndFocused,
     true,
     true,
     1},
    {"visible window changes nothing", true, false, {}, {}, {}, kShownAndFocused, true, true, 1},
    {"minimized window is not brought forward, without error",
     true,
     true,
     {},
     {},
     {},
     kShownAndFocused,
     true,
     false,
     1},
    {"show failure stops before the focus",
     false,
     false,
     "window destroyed",
     {},
     "Failed to show window: window destroyed",
     {"DEBUG 🪟 APPLICATION - Showing and focusing window",
      "ERROR ❌ APPLICATION - Failed to show window: window destroyed",
      "ERROR ❌ APPLICATION - Window might be in an invalid state or already destroyed"},
     false,
     false,
     0},
    {"focus failure leaves the window visible",
     false,
     false,
     {},
     "focus refused",
     "Failed to focus window: focus refused",
     {"DEBUG 🪟 APPLICATION - Showing and focusing window",
      "INFO ✅ APPLICATION - Window made visible",
      "ERROR ❌ APPLICATION - Failed to focus window: focus refused",
      "ERROR ❌ APPLICATION - Window manager might be blocking automatic focus"},
     true,
     false,
     1},
};

TEST(ShowWindow, ShowsThenFocusesTheCallingWindow) {
  for (const ShowCase& c : kShowCases) {
    SCOPED_TRACE(c.name);
    FakeWindow window;
    window.visible = c.visible_before;
    window.minimized = c.minimized;
    window.show_failure = c.show_failure;
    window.focus_failure = c.focus_failure;
    LogCapture log(vintrel_lib::shell::logging::kApplication);

    const auto result = show_window(&window);

    if (c.rejection) {
      // Stops the test here if the call succeeded, because the next line reads the error.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.rejection);
    } else {
      EXPECT_TRUE(result.ok()) << result.error();
    }
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_EQ(window.visible, c.visible_after);
    EXPECT_EQ(window.focused, c.focused_after);
    EXPECT_EQ(window.focus_calls, c.focus_calls);
  }
}

TEST(ShowWindow, SecondCallSucceedsWithTheSameLines) {
  FakeWindow window;
  LogCapture log(vintrel_lib::shell::logging::kApplication);
  ASSERT_TRUE(show_window(&window).ok());
  // Drops the lines of the first call, so the comparison covers the second call alone.
  log.clear();
  ASSERT_TRUE(show_window(&window).ok());
  EXPECT_EQ(log.lines(), kShownAndFocused);
  EXPECT_EQ(window.show_calls, 2);
}

TEST(ShowWindow, CallWithoutWindowIsRejectedAsAShowFailure) {
  LogCapture log(vintrel_lib::shell::logging::kApplication);
  const auto result = show_window(nullptr);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to show window: no window made the call");
  // As many lines as in the table's show failure: the attempt, the error and the hint.
  EXPECT_EQ(log.lines().size(), 3u);
}

}  // namespace
