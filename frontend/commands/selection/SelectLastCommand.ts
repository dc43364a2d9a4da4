import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { selectAndOpen, selectionColumn } from "./selectionHelpers";

export class SelectLastCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const last = selectionColumn(store)?.getLastItem();
    if (last !== undefined) selectAndOpen(store.ui, last.item.id);
  }
}
