/*
 * Runs one parameterized test over a table of key chords and checks which of them count as undo,
 * redo or neither.
 */
#include "shell/editing_keys.hpp"

#include <gtest/gtest.h>

namespace vintrel_lib::shell {
namespace {

struct Case {
  const char* name;
  KeyChord chord;
  EditingHistoryStep step;
};

class EditingHistoryKeys : public testing::TestWithParam<Case> {};

TEST_P(EditingHistoryKeys, MapsTheChord) {
  EXPECT_EQ(editing_history_step(GetParam().chord), GetParam().step);
}

using enum EditingHistoryStep;

// The upper-case Z rows show that the shift flag decides, not the case of the letter: U'Z' with
// control alone is undo, and with control and shift it is redo. Modifiers left out of a chord keep
// their defaults, so a row names just what is pressed.
INSTANTIATE_TEST_SUITE_P(
    Chords, EditingHistoryKeys,
    testing::Values(Case{"CtrlZ", {.key = U'z', .control = true}, undo},
                    Case{"CtrlShiftZ", {.key = U'Z', .control = true, .shift = true}, redo},
                    Case{"CtrlY", {.key = U'y', .control = true}, redo},
                    Case{"CapsLockedCtrlZ", {.key = U'Z', .control = true}, undo},
                    Case{"PlainZ", {.key = U'z'}, none},
                    Case{"CtrlShiftY", {.key = U'y', .control = true, .shift = true}, none},
                    Case{"CtrlAltZ", {.key = U'z', .control = true, .alt = true}, none},
                    Case{"CtrlSuperZ", {.key = U'z', .control = true, .super = true}, none},
                    Case{"CtrlX", {.key = U'x', .control = true}, none}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vintrel_lib::shell
