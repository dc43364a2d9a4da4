#pragma once

namespace vintrel_lib::shell {

// The editing history of text fields: the engine leaves its keys to the host window on this
// platform, so the window turns them into the engine's own undo and redo of typing.
enum class EditingHistoryStep { none, undo, redo };

// A key press the page left unhandled: the key's character (any case) and the modifiers held.
struct KeyChord {
  char32_t key = 0;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo; anything else is not an editing history key.
EditingHistoryStep editing_history_step(const KeyChord& chord);

}  // namespace vintrel_lib::shell
