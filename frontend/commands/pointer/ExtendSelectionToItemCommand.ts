import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { selectAndOpen } from "../selection/selectionHelpers";
import { inSelectionContext, type PointerItemParams } from "./SelectItemCommand";

/** Selects the range from the anchor to an item of the anchor's column; the anchor stays first. */
export class ExtendSelectionToItemCommand extends SyncCommand<PointerItemParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return inSelectionContext(store);
  }

  execute(store: RootStore): void {
    if (this.params === undefined) return;
    const { itemId } = this.params;
    const { ui, columns } = store;
    if (ui.selection.length === 0) {
      selectAndOpen(store.ui, itemId);
      return;
    }
    const anchor = ui.selection[0];
    const column = columns.getColumnByChildId(anchor);
    if (column === undefined) return;
    const ids = column.columnItems.map((entry) => entry.item.id);
    const a = ids.indexOf(anchor);
    const b = ids.indexOf(itemId);
    if (a < 0 || b < 0) return;
    const range = ids.slice(Math.min(a, b), Math.max(a, b) + 1).filter((id) => id !== anchor);
    ui.selection.replace([anchor, ...range]);
  }
}
