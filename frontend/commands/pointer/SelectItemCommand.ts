import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { selectAndOpen } from "../selection/selectionHelpers";

export interface PointerItemParams {
  itemId: string;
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
    selectAndOpen(store.ui, this.params.itemId);
  }
}
