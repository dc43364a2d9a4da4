import { editingEvents, type StartEditingTrigger } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export interface EnterEditParams {
  /** The item to edit; absent or empty: the anchor of the selection. */
  itemId?: string;
  /** The start reason passed on to the editor. */
  trigger: StartEditingTrigger;
}

export class EnterEditCommand extends SyncCommand<EnterEditParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "selection" || context === "contextmenu" || context === "none";
  }

  execute(store: RootStore): void {
    const given = this.params?.itemId;
    const itemId = given !== undefined && given !== "" ? given : store.ui.selection[0];
    // Nothing selected or a stale id: no edit mode without an editor to show it.
    if (itemId === undefined || store.pool.getItemById(itemId) === undefined) return;
    // The editor takes the focus first, then the item becomes the editing item.
    editingEvents.emit("startEditing", {
      ...this.params,
      trigger: this.params?.trigger ?? "ENTER_SELECTED_ITEM",
      itemId,
    });
    store.ui.setEditingItemId(itemId);
  }
}
