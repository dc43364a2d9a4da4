import { editingEvents } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import type { PointerItemParams } from "./SelectItemCommand";

/** Moves editing to another item; its editor keeps the caret where the press put it. */
export class ChangeEditCaretCommand extends SyncCommand<PointerItemParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "edition";
  }

  execute(store: RootStore): void {
    if (this.params === undefined) return;
    const { itemId } = this.params;
    store.ui.setEditingItemId(itemId);
    store.ui.selectedItem(itemId);
    store.ui.openFolder(itemId);
    editingEvents.emit("startEditing", { itemId, trigger: "CHANGE_ITEM_CARET" });
  }
}
