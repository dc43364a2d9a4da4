import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export interface ChangeTextParams {
  itemId: string;
  value: string;
}

export class ChangeTextCommand extends SyncCommand<ChangeTextParams> {
  /** In edition, and whatever the context while the item is still the one being edited: a
   * right-click while typing must not drop the text its editor commits on losing the focus. */
  canExecute(store: RootStore): boolean {
    const { ui } = store;
    if (ui.context === "edition") return true;
    const itemId = this.params?.itemId;
    return itemId !== undefined && itemId !== "" && ui.editingItemId === itemId;
  }

  execute(store: RootStore): void {
    if (this.params === undefined) return;
    store.pool.getItemById(this.params.itemId)?.updateText(this.params.value);
  }
}
