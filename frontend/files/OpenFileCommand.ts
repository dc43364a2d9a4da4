import { action } from "mobx";
import { AsyncCommand } from "../commands/Command";
import { dialog, fs } from "../bridge/plugins";
import type { RootStore } from "../app/RootStore";
import { prepareDocumentRecords } from "./documentRecords";
import { DOCUMENT_FILTERS, mayCreateOrOpen, resetDocument, takeTurn } from "./documentReset";
import {
  clearOpenFailure,
  loadFailureReason,
  readFailureReason,
  showOpenFailure,
} from "./openFailureNotice";

export interface OpenFileParams {
  path?: string;
}

const BYTE_ORDER_MARK = "\uFEFF";

async function pickDocument(): Promise<string | null> {
  const picked = await dialog.open({
    multiple: false,
    directory: false,
    filters: DOCUMENT_FILTERS,
  });
  const path = Array.isArray(picked) ? picked[0] : picked;
  return path === undefined || path === "" ? null : path;
}

/** Loads the text and opens it; a text that does not load leaves no document open. */
const openLoaded = action((store: RootStore, path: string, text: string) => {
  const { ui, pool, file } = store;
  ui.selection.clear();
  ui.path.clear();
  // The load's commit starts a save, which must find no document to write into.
  file.currentFile = null;
  pool.JSONToPool(text);
  file.currentFile = path;
  file.lastUpdateDate = null;
  void store.configuration.addRecentFile(path);
});

/** Closes the open document and opens the one at `path`, or the one picked in the open dialog. */
export class OpenFileCommand extends AsyncCommand<OpenFileParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return mayCreateOrOpen(store);
  }

  async execute(store: RootStore): Promise<void> {
    const turn = takeTurn(store);
    resetDocument(store);
    const given = this.params?.path;
    const path = given !== undefined && given !== "" ? given : await pickDocument();
    if (!turn.isLatest() || path === null) return;
    // A save of this document still on its way would be read over, and the older text written back.
    if (store.file.saveQueue.isWriting(path)) {
      await store.file.saveQueue.settled(path);
      if (!turn.isLatest()) return;
    }
    const text = await readDocument(path, turn);
    if (text === null) return;
    try {
      openLoaded(store, path, text);
    } catch (error) {
      showOpenFailure(path, loadFailureReason(text, error));
      throw error;
    }
    clearOpenFailure();
    void prepareDocumentRecords(store, () => turn.isLatest());
  }
}

/** The document's text, or null when another file command has started meanwhile. */
async function readDocument(path: string, turn: { isLatest(): boolean }): Promise<string | null> {
  let text: string;
  try {
    text = await fs.readTextFile(path);
  } catch (error) {
    if (turn.isLatest()) showOpenFailure(path, readFailureReason(error));
    throw error;
  }
  if (!turn.isLatest()) return null;
  // The native read decodes the file's bytes; a byte-order mark is not part of the document.
  return text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
}
