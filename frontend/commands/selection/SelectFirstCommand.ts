import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { selectAndOpen, selectionColumn } from "./selectionHelpers";

export class SelectFirstCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const first = selectionColumn(store)?.getFirstItem();
    if (first !== undefined) selectAndOpen(store.ui, first.item.id);
  }
}
