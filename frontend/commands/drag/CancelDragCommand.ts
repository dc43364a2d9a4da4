import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

/** Ends a drag, or a press that never became one. */
export class CancelDragCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "drag" || context === "selection";
  }

  execute(store: RootStore): void {
    store.ui.setDragging(null);
  }
}
