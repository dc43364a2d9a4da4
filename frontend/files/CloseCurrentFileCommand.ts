import { SyncCommand } from "../commands/Command";
import type { RootStore } from "../app/RootStore";
import { resetDocument, takeTurn } from "./documentReset";

/** Closes the open document; selection and path keep their values until the next New or Open. */
export class CloseCurrentFileCommand extends SyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.hasDocument;
  }

  execute(store: RootStore): void {
    takeTurn(store);
    resetDocument(store);
  }
}
