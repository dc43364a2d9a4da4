import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export class RedoCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.transactions.canRedo;
  }

  execute(store: RootStore): void {
    console.log("Trigger RedoCommand.execute");
    store.transactions.redo();
  }
}
