import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export interface OpenPrintDialogParams {
  /** Print this parent's children ("root": the top level); absent or empty: the selection. */
  parentId?: string;
}

export class OpenPrintDialogCommand extends SyncCommand<OpenPrintDialogParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "none" || context === "selection" || context === "contextmenu";
  }

  execute(store: RootStore): void {
    const parentId = this.params?.parentId;
    const firstLevelItemIds =
      parentId !== undefined && parentId !== ""
        ? store.pool.getItemsByParentId(parentId).map((item) => item.id)
        : store.ui.selection.slice();
    store.ui.setPrintDialog({ isOpen: true, firstLevelItemIds });
  }
}
