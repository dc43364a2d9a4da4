import { action, computed, makeObservable, observable } from "mobx";
import { invoke } from "../bridge";
import type { RootStore } from "../app/RootStore";
import { SaveQueue } from "./saveQueue";

/** What the user chose when the document could not be saved before the window closes. */
export type CloseChoice = "retry" | "discard" | "keep";

/** The question asked when the document could not be saved before the window closes. */
export interface CloseQuestion {
  readonly path: string;
  /** Why, in the user's words. */
  readonly words: string;
}

/** Which document is open, and when it was last saved. */
export class FileStore {
  readonly store: RootStore;
  currentFile: string | null = null;
  lastUpdateDate: Date | null = null;
  closeQuestion: CloseQuestion | null = null;
  private closeAnswer: ((choice: CloseChoice) => void) | null = null;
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
      closeQuestion: observable.ref,
      askBeforeClose: action,
      answerCloseQuestion: action,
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

  /** Asks the user what to do with changes that could not be saved; settles with the answer. */
  askBeforeClose(question: CloseQuestion): Promise<CloseChoice> {
    // A question still open is answered as a keep: the window stays either way.
    this.closeAnswer?.("keep");
    this.closeQuestion = question;
    return new Promise((resolve) => (this.closeAnswer = resolve));
  }

  answerCloseQuestion(choice: CloseChoice): void {
    const answer = this.closeAnswer;
    this.closeAnswer = null;
    this.closeQuestion = null;
    answer?.(choice);
  }

  /** Records a successful save of `path`, unless another document has been opened since. */
  markSaved(path: string): void {
    if (this.currentFile === path) this.lastUpdateDate = new Date();
  }
}
