import { runInAction } from "mobx";
import { editingEvents } from "../../model/editingEvents";
import type { Item } from "../../model/Item";
import type { RootStore } from "../../app/RootStore";

/**
 * On the next turn of the event loop, after the creating transaction has committed (so its undo
 * entry keeps the selection and path of before): select, open and edit the new item.
 */
export function startEditingNewItem(store: RootStore, item: Item): void {
  setTimeout(() => {
    runInAction(() => {
      // An undo, a load or a cut in the meantime may have taken the item away: no phantom edit.
      if (store.pool.getItemById(item.id) !== item) return;
      const { ui } = store;
      ui.selectedItem(item.id);
      ui.openFolder(item.id);
      ui.setEditingItemId(item.id);
      editingEvents.emit("startEditing", { itemId: item.id, trigger: "ENTER_NEW_ITEM" });
    });
  }, 0);
}
