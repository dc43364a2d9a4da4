import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { selectionColumn } from "./selectionHelpers";

/** Adds every item of the anchor's column not yet selected; the anchor stays first, the path stays. */
export class SelectAllCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const column = selectionColumn(store);
    if (column === undefined) return;
    const { selection } = store.ui;
    // One set and one append: adding id by id tests membership in the column once per id.
    const selected = new Set(selection);
    const missing = column.columnItems
      .map((entry) => entry.item.id)
      .filter((id) => !selected.has(id));
    if (missing.length > 0) selection.push(...missing);
  }
}
