/*
 * Maps a key chord to undo or redo through a small table; Ctrl must be held, and Alt or Super
 * rules the chord out.
 */
#include "shell/editing_keys.hpp"

#include <array>

namespace vintrel_lib::shell {

namespace {

struct Binding {
  char32_t key;
  bool shift;
  EditingHistoryStep step;
};

constexpr std::array kBindings{
    Binding{U'z', false, EditingHistoryStep::undo},
    Binding{U'z', true, EditingHistoryStep::redo},
    Binding{U'y', false, EditingHistoryStep::redo},
};

// Folds ASCII capitals only: 'Z' is 90, and 90 + 32 gives 122, 'z'.
constexpr char32_t lower(char32_t key) { return key >= U'A' && key <= U'Z' ? key + 32 : key; }

}  // namespace

EditingHistoryStep editing_history_step(const KeyChord& chord) {
  if (!chord.control || chord.alt || chord.super) return EditingHistoryStep::none;
  for (const Binding& binding : kBindings) {
    // Shift must match exactly, so Ctrl+Shift+Y finds no row.
    if (binding.key == lower(chord.key) && binding.shift == chord.shift) return binding.step;
  }
  return EditingHistoryStep::none;
}

}  // namespace vintrel_lib::shell
