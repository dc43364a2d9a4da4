import { CopyCommand } from "../../commands/clipboard/CopyCommand";
import { CutCommand } from "../../commands/clipboard/CutCommand";
import { PasteCommand } from "../../commands/clipboard/PasteCommand";
import { CreateChildItemCommand } from "../../commands/edit/CreateChildItemCommand";
import { CreateItemCommand } from "../../commands/edit/CreateItemCommand";
import { DeleteCommand } from "../../commands/edit/DeleteCommand";
import { DuplicateSelectionCommand } from "../../commands/edit/DuplicateSelectionCommand";
import { EnterEditCommand } from "../../commands/edit/EnterEditCommand";
import { MoveSelectionDownCommand } from "../../commands/move/MoveSelectionDownCommand";
import { MoveSelectionFirstCommand } from "../../commands/move/MoveSelectionFirstCommand";
import { MoveSelectionLastCommand } from "../../commands/move/MoveSelectionLastCommand";
import { MoveSelectionUpCommand } from "../../commands/move/MoveSelectionUpCommand";
import { Triggers as T } from "../../shared/triggers";
import {
  afterItem,
  entry,
  lastItemOf,
  onSelection,
  separator,
  submenu,
  type MenuLine,
  type MenuTarget,
} from "./menuEntries";

// The right-clicked item; the item menu is only built when there is one.
const item = (target: MenuTarget): string => target.itemId ?? "";

/** The menu of an item row. Rename and create act on the right-clicked item, the rest on the
 * selection, which the right-click leaves as it was. */
export const itemMenu: readonly MenuLine[] = [
  entry(
    "Rename",
    "pen-to-square",
    T.EnterEditWithMouse,
    (target) => ({ type: "context-selection-mouseposition", targetItemId: item(target) }),
    (target) =>
      new EnterEditCommand(T.EnterEditWithMouse, {
        trigger: "ENTER_SELECTED_ITEM",
        itemId: item(target),
      }),
  ),
  separator,
  submenu("Create", "plus", null, [
    entry(
      "Create below",
      "diagram-next",
      T.EnterEditWithKeyboard,
      (target) => afterItem(item(target)),
      (target) => new CreateItemCommand(T.CreateItemWithMenu, { afterItemId: item(target) }),
    ),
    entry(
      "Create child",
      "diagram-subtask",
      T.CreateChildWithKeyboard,
      (target) => afterItem(lastItemOf(target.store, item(target))),
      (target) =>
        new CreateChildItemCommand(T.CreateItemWithColumnMenu, { parentId: item(target) }),
    ),
  ]),
  separator,
  entry(
    "Copy",
    "clipboard",
    T.CopyWithKeyboard,
    onSelection,
    () => new CopyCommand(T.CopyWithMouse),
  ),
  entry("Cut", "cut", T.CutWithKeyboard, onSelection, () => new CutCommand(T.CutWithMouse)),
  entry(
    "Paste",
    "paste",
    T.PasteWithKeyboard,
    (target) => afterItem(item(target)),
    () => new PasteCommand(T.PasteWithMouse, {}),
  ),
  separator,
  entry(
    "Duplicate",
    "copy",
    T.DuplicateSelectionWithKeyboard,
    onSelection,
    () => new DuplicateSelectionCommand(T.DuplicateSelectionWithMouse),
  ),
  separator,
  submenu("Move", "arrows-up-down-left-right", onSelection, [
    entry(
      "Move to top",
      "arrow-up-to-line",
      T.MoveSelectionFirstWithKeyboard,
      onSelection,
      () => new MoveSelectionFirstCommand(T.MoveSelectionFirstWithKeyboard),
    ),
    entry(
      "Move up",
      "arrow-up",
      T.MoveSelectionUpWithKeyboard,
      onSelection,
      () => new MoveSelectionUpCommand(T.MoveSelectionUpWithKeyboard),
    ),
    entry(
      "Move down",
      "arrow-down",
      T.MoveSelectionDownWithKeyboard,
      onSelection,
      () => new MoveSelectionDownCommand(T.MoveSelectionDownWithKeyboard),
    ),
    entry(
      "Move to bottom",
      "arrow-down-to-line",
      T.MoveSelectionLastWithKeyboard,
      onSelection,
      () => new MoveSelectionLastCommand(T.MoveSelectionLastWithKeyboard),
    ),
  ]),
  separator,
  entry(
    "Delete",
    "trash",
    T.DeleteWithKeyboard,
    onSelection,
    () => new DeleteCommand(T.DeleteWithKeyboard),
  ),
];
