import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { extendSelection } from "./extendSelection";

export class ExtendSelectionUpCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    extendSelection(store, -1);
  }
}
