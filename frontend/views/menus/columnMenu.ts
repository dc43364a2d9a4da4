import { PasteCommand } from "../../commands/clipboard/PasteCommand";
import { CreateChildItemCommand } from "../../commands/edit/CreateChildItemCommand";
import { CreateItemCommand } from "../../commands/edit/CreateItemCommand";
import { OpenPrintDialogCommand } from "../../commands/print/OpenPrintDialogCommand";
import { Triggers as T } from "../../shared/triggers";
import {
  afterItem,
  entry,
  lastItemOf,
  separator,
  type HoverFeedback,
  type MenuLine,
  type MenuTarget,
} from "./menuEntries";

const outlineColumn = (): HoverFeedback => ({ type: "context-column", targetItemId: null });

/** Under the column's last item, or around the whole column when it is empty. */
function atColumnEnd(target: MenuTarget): HoverFeedback {
  return afterItem(lastItemOf(target.store, target.columnId)) ?? outlineColumn();
}

/** The menu of a column's empty space. */
export const columnMenu: readonly MenuLine[] = [
  entry("Create new item", "plus", T.CreateItemWithMenu, atColumnEnd, (target) => {
    const last = lastItemOf(target.store, target.columnId);
    return last === undefined
      ? new CreateChildItemCommand(T.CreateItemWithColumnMenu, { parentId: target.columnId })
      : new CreateItemCommand(T.CreateItemWithMenu, { afterItemId: last });
  }),
  separator,
  entry(
    "Print",
    "print",
    T.OpenPrintDialogWithKeyboard,
    outlineColumn,
    (target) =>
      new OpenPrintDialogCommand(T.OpenPrintDialogWithKeyboard, { parentId: target.columnId }),
  ),
  separator,
  entry(
    "Paste",
    "paste",
    T.PasteWithKeyboard,
    atColumnEnd,
    (target) => new PasteCommand(T.PasteWithMouse, { columnId: target.columnId }),
  ),
];
