// A handle on the page's store for the browser tests, made only by the development server: the
// release bundle drops it with the rest of the development-only code.
import { runInAction } from "mobx";
import { Triggers } from "../shared/triggers";
import type { RootStore } from "./RootStore";

export interface TestHandle {
  store: RootStore;
  /** Loads a document's text into the pool, as an open does, and makes it the current file. */
  openDocument(path: string, json: string): void;
  /** Runs `fn` as one action, so that it may read and change the stores. */
  act<T>(fn: (store: RootStore) => T): T;
  /** Runs `fn` in a transaction of its own, for changes to the document. */
  change(fn: (store: RootStore) => void): void;
}

declare global {
  interface Window {
    __vintrelTest?: TestHandle;
  }
}

export function exposeForTests(store: RootStore): void {
  window.__vintrelTest = {
    store,
    openDocument(path, json) {
      runInAction(() => {
        store.pool.JSONToPool(json);
        store.file.setCurrentFile(path);
      });
    },
    act: (fn) => runInAction(() => fn(store)),
    change: (fn) => {
      runInAction(() => store.transactions.transaction(() => fn(store), Triggers.testAct, "test"));
    },
  };
}
