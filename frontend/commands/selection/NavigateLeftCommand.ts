import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { selectAndOpen } from "./selectionHelpers";

/** Back to the parent of the open item: it reads the open path, not the selection. */
export class NavigateLeftCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const { path } = store.ui;
    if (path.length < 2) return;
    selectAndOpen(store.ui, path[path.length - 2]);
  }
}
