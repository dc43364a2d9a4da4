import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export class ToggleHelpCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.hasDocument;
  }

  execute(store: RootStore): void {
    store.ui.updateShowHelp(!store.ui.showHelp);
  }
}
