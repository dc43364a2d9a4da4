import type { RootStore } from "../../model/RootStore";
import type { TriggerDefinition } from "../triggers";

/**
 * Runs the changes that follow a clipboard wait as one transaction begun and committed in one
 * step. Holding a transaction open across the wait would let a command run meanwhile take it over
 * (or close it), mixing two undo entries; each command here keeps its own. Failures are written as
 * the runner writes those of a transactional asynchronous command. When another document has been
 * opened (or the document closed) during the wait, the changes are dropped: they belong to the
 * document the command started in.
 */
export function commitAfterWait(
  store: RootStore,
  trigger: TriggerDefinition,
  startedIn: string | null,
  changes: () => void,
): void {
  const sameDocument = store.file.currentFile === startedIn;
  try {
    const committed = store.transactions.transaction(
      () => {
        if (sameDocument) changes();
      },
      trigger,
      "transaction",
    );
    if (committed === undefined) throw new Error("Failed to commit transaction");
  } catch (error) {
    console.error("Erreur lors de l'exécution de la commande asynchrone en transaction:", error);
  }
}
