import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { anchorId, selectAndOpen } from "./selectionHelpers";

export class NavigateUpCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const anchor = anchorId(store);
    if (anchor === undefined) return;
    const previous = store.columns.getColumnItemByItemId(anchor)?.getPreviousItem();
    if (previous !== undefined) selectAndOpen(store.ui, previous.item.id);
  }
}
