import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { removeFromPath, selectAndOpen, selectionColumn } from "../selection/selectionHelpers";

/** Trashes the selected items only; their descendants keep their parent and flags. */
export class DeleteCommand extends SyncCommand {
  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "selection" || context === "contextmenu";
  }

  execute(store: RootStore): void {
    const { ui, pool } = store;
    const ids = ui.selection.slice();
    const column = selectionColumn(store);
    if (column === undefined) return;
    const above = column.getPreviousItemFromList(ids)?.item;
    for (const id of ids) {
      const item = pool.getItemById(id);
      if (item === undefined) continue;
      pool.trashItemByItem(item);
      removeFromPath(ui, id);
    }
    ui.selection.clear();
    if (above !== undefined) selectAndOpen(ui, above.id);
  }
}
