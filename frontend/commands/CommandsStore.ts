import { action, makeObservable } from "mobx";
import type { RootStore } from "../app/RootStore";
import type { AnyCommand, AsyncCommand } from "./Command";

function startAsync(command: AsyncCommand<unknown>, store: RootStore): Promise<void> {
  try {
    return command.execute(store);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** The runner: the one place that tests, wraps and runs commands, and logs what it cannot pass on. */
export class CommandsStore {
  readonly store: RootStore;

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, { executeCommand: action });
  }

  executeCommand(command: AnyCommand): void {
    const { store } = this;
    if (!command.canExecute(store)) return;
    // The two error lines below are required diagnostics, in their own words.
    if (command.inTransaction && command.isAsync) {
      store.transactions
        .transactionAsync(() => command.execute(store), command.trigger, "transaction")
        .catch((error: unknown) => {
          console.error(
            "Erreur lors de l'exécution de la commande asynchrone en transaction:",
            error,
          );
        });
      return;
    }
    if (command.inTransaction) {
      store.transactions.transaction(() => command.execute(store), command.trigger, "transaction");
      return;
    }
    if (command.isAsync) {
      startAsync(command, store).catch((error: unknown) => {
        console.error("Error during command execution:", error);
      });
      return;
    }
    command.execute(store);
  }
}
