import type { RootStore } from "../../model/RootStore";
import type { TriggerDefinition } from "../triggers";

/**
 * Runs the changes that follow a clipboard wait as one transaction begun and committed in one
 * step. Holding a transaction open across the wait would let a command run meanwhile take it over
 * (or close it), mixing two undo entries; each command here keeps its own. Failures are written as
 * the runner writes those of a transactional asynchronous command.
 */
export function commitAfterWait(
  store: RootStore,
  trigger: TriggerDefinition,
  changes: () => void,
): void {
  try {
    const committed = store.transactions.transaction(changes, trigger, "transaction");
    if (committed === undefined) throw new Error("Failed to commit transaction");
  } catch (error) {
    console.error("Erreur lors de l'exécution de la commande asynchrone en transaction:", error);
  }
}
