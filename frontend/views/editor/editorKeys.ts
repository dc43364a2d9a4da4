import type { KeyboardEvent } from "react";
import type { AnyCommand } from "../../commands/Command";
import { CreateItemCommand } from "../../commands/edit/CreateItemCommand";
import { EditNextItemCommand } from "../../commands/edit/EditNextItemCommand";
import { EditPreviousItemCommand } from "../../commands/edit/EditPreviousItemCommand";
import { ExitEditCommand } from "../../commands/edit/ExitEditCommand";
import { Triggers } from "../../shared/triggers";
import { estimateCaretColumn, isCaretOnFirstLine, isCaretOnLastLine } from "./caret";

/**
 * A key the inline editor takes from the text: its default is held back, and it runs its command,
 * if it has one. A key no entry takes is left to the text.
 */
export interface EditorKey {
  readonly key: string;
  /** Whether the entry takes the key now; without it, always. */
  readonly when?: (event: KeyboardEvent<HTMLDivElement>) => boolean;
  /** The command the key runs for the edited item, or null when it only holds its default back. */
  readonly command: (itemId: string, target: HTMLDivElement) => AnyCommand | null;
}

const noModifier = (event: KeyboardEvent) => !event.ctrlKey && !event.altKey && !event.metaKey;

// The first entry that takes a key acts; Enter with Ctrl, Alt or Meta is the bindings' own.
export const EDITOR_KEYS: readonly EditorKey[] = [
  // A single-line text: Shift+Enter inserts no line break, and makes no item.
  { key: "Enter", when: (event) => event.shiftKey, command: () => null },
  {
    key: "Enter",
    when: noModifier,
    command: (itemId) =>
      new CreateItemCommand(Triggers.CreateItemFromEditWithKeyboard, { afterItemId: itemId }),
  },
  { key: "Escape", command: () => new ExitEditCommand(Triggers.ExitEditWithKeyboard) },
  // Off the text's first or last line, the arrows move the editing to the item above or below.
  {
    key: "ArrowUp",
    when: (event) => isCaretOnFirstLine(event.currentTarget),
    command: (itemId, target) =>
      new EditPreviousItemCommand(Triggers.ChangeEditCaretUpWithKeyboard, {
        itemId,
        caretPosition: estimateCaretColumn(target),
      }),
  },
  {
    key: "ArrowDown",
    when: (event) => isCaretOnLastLine(event.currentTarget),
    command: (itemId, target) =>
      new EditNextItemCommand(Triggers.ChangeEditCaretDownWithKeyboard, {
        itemId,
        caretPosition: estimateCaretColumn(target),
      }),
  },
];

/** The entry that takes the key of `event`, if any. */
export function editorKeyFor(event: KeyboardEvent<HTMLDivElement>): EditorKey | undefined {
  return EDITOR_KEYS.find((entry) => entry.key === event.key && (entry.when?.(event) ?? true));
}
