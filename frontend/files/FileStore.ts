import { action, computed, makeObservable, observable } from "mobx";
import { invoke } from "../bridge";
import type { RootStore } from "../model/RootStore";
import { SaveQueue } from "./saveQueue";

/** Which document is open, and when it was last saved. */
export class FileStore {
  readonly store: RootStore;
  currentFile: string | null = null;
  lastUpdateDate: Date | null = null;
  readonly saveQueue = new SaveQueue(async (filePath, content) => {
    await invoke("atomic_write", { filePath, content });
  });

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      currentFile: observable,
      lastUpdateDate: observable.ref,
      hasDocument: computed,
      setCurrentFile: action,
      markSaved: action,
    });
  }

  /** An empty path counts as no document, like null. */
  get hasDocument(): boolean {
    return this.currentFile !== null && this.currentFile !== "";
  }

  setCurrentFile(path: string): void {
    this.currentFile = path;
    this.lastUpdateDate = null;
  }

  /** Records a successful save of `path`, unless another document has been opened since. */
  markSaved(path: string): void {
    if (this.currentFile === path) this.lastUpdateDate = new Date();
  }
}
