import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { anchorId, selectAndOpen } from "./selectionHelpers";

/** Into the first child of the anchor, whose column shows because the anchor is open. */
export class NavigateRightCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const anchor = anchorId(store);
    if (anchor === undefined) return;
    const first = store.columns.getColumnById(anchor)?.getFirstItem();
    if (first !== undefined) selectAndOpen(store.ui, first.item.id);
  }
}
