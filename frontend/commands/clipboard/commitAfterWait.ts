import type { RootStore } from "../../app/RootStore";
import type { InterfaceState } from "../TransactionsStore";
import type { TriggerDefinition } from "../../shared/triggers";

/** What a command that waits for the clipboard knew when it started. */
export interface WaitStart extends InterfaceState {
  readonly file: string | null;
}

export function waitStart(store: RootStore): WaitStart {
  const { ui, file } = store;
  return { file: file.currentFile, selection: ui.selection.slice(), path: ui.path.slice() };
}

/**
 * Runs the changes that follow a clipboard wait as one transaction begun and committed in one
 * step. Holding a transaction open across the wait would let a command run meanwhile take it over
 * (or close it), mixing two undo entries; each command here keeps its own, which puts back the
 * selection and path of when the command started. Failures are written as the runner writes those
 * of a transactional asynchronous command. When another document has been opened (or the document
 * closed) during the wait, the changes are dropped: they belong to the document the command
 * started in.
 */
export function commitAfterWait(
  store: RootStore,
  trigger: TriggerDefinition,
  start: WaitStart,
  changes: () => void,
): void {
  const sameDocument = store.file.currentFile === start.file;
  try {
    store.transactions.transactionAfterWait(
      () => {
        if (sameDocument) changes();
      },
      trigger,
      start,
    );
  } catch (error) {
    console.error("Erreur lors de l'exécution de la commande asynchrone en transaction:", error);
  }
}
