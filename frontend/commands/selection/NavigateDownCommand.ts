import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { anchorId, selectAndOpen } from "./selectionHelpers";

export class NavigateDownCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const anchor = anchorId(store);
    if (anchor === undefined) return;
    const next = store.columns.getColumnItemByItemId(anchor)?.getNextItem();
    if (next !== undefined) selectAndOpen(store.ui, next.item.id);
  }
}
