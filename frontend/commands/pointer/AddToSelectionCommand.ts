import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { selectAndOpen } from "../selection/selectionHelpers";
import { inSelectionContext, type PointerItemParams } from "./SelectItemCommand";

/** Adds an item of the anchor's column to the selection; never removes one. */
export class AddToSelectionCommand extends SyncCommand<PointerItemParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return inSelectionContext(store);
  }

  execute(store: RootStore): void {
    if (this.params === undefined) return;
    const { itemId } = this.params;
    if (store.ui.selection.length === 0) selectAndOpen(store.ui, itemId);
    else store.ui.addItemToSelection(itemId);
  }
}
