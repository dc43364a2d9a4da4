import { editingEvents } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

/** Ends the editing. Outside a transaction: the editor commits its text on "endEditing" through a
 * command of its own, while the item is still the editing item. */
export class ExitEditCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "edition";
  }

  execute(store: RootStore): void {
    const { editingItemId } = store.ui;
    if (editingItemId !== null && editingItemId !== "") {
      editingEvents.emit("endEditing", { itemId: editingItemId });
    }
    store.ui.setEditingItemId(null);
  }
}
