import type { RootStore } from "../../app/RootStore";
import { selectionColumn } from "./selectionHelpers";

/**
 * Grows or shrinks the range from the anchor to the last selected id (the end) by one item.
 * `step` is +1 downward and -1 upward.
 */
export function extendSelection(store: RootStore, step: 1 | -1): void {
  const { selection } = store.ui;
  if (selection.length === 0) return;
  const column = selectionColumn(store);
  if (column === undefined) return;
  const ids = column.columnItems.map((entry) => entry.item.id);
  const anchorAt = ids.indexOf(selection[0]);
  const endAt = ids.indexOf(selection[selection.length - 1]);
  if (anchorAt < 0 || endAt < 0) return;
  const growing = step === 1 ? endAt >= anchorAt : endAt <= anchorAt;
  if (!growing) {
    selection.splice(selection.length - 1, 1);
    return;
  }
  const neighbour = ids[endAt + step];
  if (neighbour === undefined) return;
  // A selection built out of order may already hold the neighbour: it moves to the end, once.
  const held = selection.indexOf(neighbour);
  if (held >= 0) selection.splice(held, 1);
  selection.push(neighbour);
}
