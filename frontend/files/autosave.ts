import type { RootStore } from "../app/RootStore";
import { Triggers } from "../shared/triggers";
import { SaveCurrentFileCommand } from "./SaveCurrentFileCommand";

/** Saves the document after every commit, where a host is there to write it. */
export function saveAfterEachCommit(store: RootStore): void {
  store.transactions.onCommit(() => {
    if (!store.desktopRuntime) return;
    store.commands.executeCommand(new SaveCurrentFileCommand(Triggers.SaveFileWithTransaction));
  });
}
