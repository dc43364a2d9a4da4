import { Triggers } from "../shared/triggers";
import type { DialogFilter } from "../bridge/plugins";
import type { InteractionContext } from "../model/UiStore";
import type { RootStore } from "../app/RootStore";

/** The one filter of the open and save dialogs. */
export const DOCUMENT_FILTERS: DialogFilter[] = [{ name: "Vintrel files", extensions: ["vrl"] }];

/** The contexts in which a document may be created or opened. */
const FILE_COMMAND_CONTEXTS: ReadonlySet<InteractionContext> = new Set([
  "none",
  "selection",
  "dialog",
]);

export function mayCreateOrOpen(store: RootStore): boolean {
  return FILE_COMMAND_CONTEXTS.has(store.ui.context);
}

/**
 * Closes the open document without writing it: its fields and the pool are emptied in a "file"
 * transaction, which goes on no stack, and the history is dropped.
 */
export function resetDocument(store: RootStore, { clearInterface = false } = {}): void {
  const { file, pool, ui, transactions } = store;
  transactions.transaction(
    () => {
      if (clearInterface) {
        ui.selection.clear();
        ui.path.clear();
      }
      file.currentFile = null;
      file.lastUpdateDate = null;
      pool.clear();
    },
    Triggers.clearPool,
    "file",
  );
  transactions.clearHistory();
}

const latestTurn = new WeakMap<RootStore, number>();

/**
 * Starts a file command's turn. The latest New or Open wins: an earlier one asks `isLatest()` after
 * each wait and stops once another has started, so a slow answer never replaces the newer document.
 */
export function takeTurn(store: RootStore): { isLatest(): boolean } {
  const turn = (latestTurn.get(store) ?? 0) + 1;
  latestTurn.set(store, turn);
  return { isLatest: () => latestTurn.get(store) === turn };
}
