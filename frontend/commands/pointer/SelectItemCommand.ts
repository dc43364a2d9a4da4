import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export interface PointerItemParams {
  itemId: string;
}

/** Selects one item and opens it, so the next column lists its children. */
export function selectAndOpen(store: RootStore, itemId: string): void {
  store.ui.selectedItem(itemId);
  store.ui.openFolder(itemId);
}

export function inSelectionContext(store: RootStore): boolean {
  const context = store.ui.context;
  return context === "none" || context === "selection";
}

export class SelectItemCommand extends SyncCommand<PointerItemParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return inSelectionContext(store);
  }

  execute(store: RootStore): void {
    if (this.params === undefined) return;
    selectAndOpen(store, this.params.itemId);
  }
}
