import { AsyncCommand } from "../commands/Command";
import type { RootStore } from "../app/RootStore";
import { documentTextToSave } from "./documentRecords";
import { clearSaveFailure, showSaveFailure } from "./saveFailureNotice";
import type { DocumentContent } from "./saveQueue";

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The autosave: writes the whole pool to the open document after a commit. */
export class SaveCurrentFileCommand extends AsyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.hasDocument;
  }

  async execute(store: RootStore): Promise<void> {
    const path = store.file.currentFile;
    if (path === null || path === "") {
      console.warn("SaveCurrentFileCommand.execute: No current file set, skipping save.");
      return;
    }
    let content: DocumentContent;
    try {
      content = documentTextToSave(store);
    } catch (error) {
      store.file.saveQueue.noteFailure(path, reason(error));
      showSaveFailure(store.file, path, reason(error));
      throw error;
    }
    console.log("execute: saving file " + path);
    try {
      await store.file.saveQueue.save(path, content);
    } catch (error) {
      console.error(`execute: failed to save file ${path}: ${reason(error)}`);
      showSaveFailure(store.file, path, reason(error));
      throw error;
    }
    clearSaveFailure(store.file, path);
    store.file.markSaved(path);
    console.info(`execute: file ${path} saved successfully`);
  }
}
