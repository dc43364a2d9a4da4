import { action } from "mobx";
import { AsyncCommand } from "../commands/Command";
import { dialog, fs } from "../bridge/plugins";
import type { RootStore } from "../app/RootStore";
import { DOCUMENT_FILTERS, mayCreateOrOpen, resetDocument, takeTurn } from "./documentReset";

const openCreated = action((store: RootStore, path: string) => {
  store.file.currentFile = path;
  store.file.lastUpdateDate = null;
  void store.configuration.addRecentFile(path);
});

/** Closes the open document, asks where to create the new one, writes it empty and opens it. */
export class NewFileCommand extends AsyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return mayCreateOrOpen(store);
  }

  async execute(store: RootStore): Promise<void> {
    const turn = takeTurn(store);
    resetDocument(store, { clearInterface: true });
    const path = await dialog.save({ filters: DOCUMENT_FILTERS });
    if (!turn.isLatest() || path === null || path === "") return;
    await fs.writeTextFile(path, store.pool.poolToJSON());
    if (!turn.isLatest()) return;
    openCreated(store, path);
  }
}
