import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export class UndoCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.transactions.canUndo;
  }

  execute(store: RootStore): void {
    store.transactions.undo();
  }
}
