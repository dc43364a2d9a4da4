import { action, computed, makeObservable, observable } from "mobx";
import type { RootStore } from "../app/RootStore";
import { copyOperations } from "./copyOperations";
import type { Recorded } from "../model/operations";
import { Transaction, type TransactionType } from "./Transaction";
import { Triggers, type TriggerDefinition } from "../shared/triggers";
import { tryCatch, tryCatchAsync } from "../shared/tryCatch";

/** The selection and open path an undo entry puts back. */
export interface InterfaceState {
  readonly selection: readonly string[];
  readonly path: readonly string[];
}

/** Records every model change as operations, keeps undo and redo, and tells its listeners of each commit. */
export class TransactionsStore {
  readonly store: RootStore;
  readonly undoStack = observable.array<Transaction>([], { deep: false });
  readonly redoStack = observable.array<Transaction>([], { deep: false });
  trigger: TriggerDefinition | null = null;
  transactionType: TransactionType = "none";
  /** Replaced at each begin and close; not observed one by one, as a load records an addition per item. */
  currentOperations: Recorded[] = [];
  savedPath: string[] = [];
  savedSelection: string[] = [];
  cancelCurrentTransaction = false;
  private readonly commitListeners: (() => void)[] = [];

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      trigger: observable.ref,
      transactionType: observable,
      currentOperations: observable.ref,
      savedPath: observable.ref,
      savedSelection: observable.ref,
      cancelCurrentTransaction: observable,
      canUndo: computed,
      canRedo: computed,
      transaction: action,
      transactionAfterWait: action,
      beginTransaction: action,
      commitTransaction: action,
      cancelTransaction: action,
      cancelCurrentTransactionFromExecution: action,
      undo: action,
      redo: action,
      applyInverse: action,
      clearHistory: action,
    });
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  transaction(
    fn: () => void,
    trigger: TriggerDefinition,
    type: TransactionType = "transaction",
  ): Transaction | undefined {
    // Required diagnostics, as are the begin, commit, undo and inverse lines below.
    console.log("transaction called", { trigger, type });
    this.beginTransaction(trigger, type);
    const [error] = tryCatch(fn);
    return this.endTransaction(error);
  }

  async transactionAsync(
    fn: () => Promise<void>,
    trigger: TriggerDefinition,
    type: TransactionType = "transaction",
  ): Promise<Transaction> {
    this.beginTransaction(trigger, type);
    const [error] = await tryCatchAsync(fn);
    return this.committed(this.endTransaction(error));
  }

  /**
   * The end of an asynchronous command's transaction, begun only once its wait is over so that no
   * command run meanwhile records into it; its undo entry still puts back `begunWith`, the
   * interface of before the wait. It logs and fails as `transactionAsync` does after its wait.
   */
  transactionAfterWait(
    fn: () => void,
    trigger: TriggerDefinition,
    begunWith: InterfaceState,
  ): Transaction {
    this.beginTransaction(trigger, "transaction", begunWith);
    const [error] = tryCatch(fn);
    return this.committed(this.endTransaction(error));
  }

  /** Ends the transaction its work ran in: cancelled on the work's error, which goes on. */
  private endTransaction(error: unknown): Transaction | undefined {
    if (error !== undefined) {
      this.cancelTransaction();
      throw error;
    }
    return this.commitTransaction();
  }

  private committed(transaction: Transaction | undefined): Transaction {
    if (transaction === undefined) throw new Error("Failed to commit transaction");
    return transaction;
  }

  beginTransaction(
    trigger: TriggerDefinition | null,
    type: TransactionType = "transaction",
    begunWith: InterfaceState = this.store.ui,
  ): void {
    console.log("beginTransaction", { trigger, type });
    this.trigger = trigger ?? null;
    this.transactionType = type;
    this.currentOperations = [];
    this.savedPath = begunWith.path.slice();
    this.savedSelection = begunWith.selection.slice();
  }

  // Not an action: it changes no observed value. A single operation or a run of them.
  recordOperation(operation: Recorded): void {
    if (this.transactionType === "none") {
      console.log("recordOperation", operation);
      throw new Error("Not in transaction");
    }
    this.currentOperations.push(operation);
  }

  commitTransaction(): Transaction | undefined {
    if (this.cancelCurrentTransaction) {
      console.log("cancelCurrentTransaction");
      this.cancelCurrentTransaction = false;
      this.cancelTransaction();
      return undefined;
    }
    const type = this.transactionType;
    if (type === "none") {
      console.error("trigger", this.trigger);
      console.error("recordOperations", this.currentOperations.slice());
      throw new Error("Not in transaction");
    }
    // A required diagnostic: the type alone, once per commit.
    console.log(type);
    const operations = copyOperations(this.currentOperations);
    if (operations.length === 0 && type !== "test" && type !== "file") {
      const name = String(this.trigger?.name);
      // Closing first keeps later stray changes refused instead of recorded into a dead transaction.
      this.cancelTransaction();
      throw new Error("No operations to commit, trigger: " + name);
    }
    const committed = new Transaction(operations);
    if (this.trigger !== null) committed.setTrigger(this.trigger);
    committed.setSelection(this.savedSelection);
    committed.setPath(this.savedPath);
    if (operations.length > 0) this.push(committed, type);
    this.cancelTransaction();
    for (const listener of this.commitListeners) listener();
    return committed;
  }

  /** Runs `listener` after each commit, once the transaction is closed. */
  onCommit(listener: () => void): void {
    this.commitListeners.push(listener);
  }

  cancelTransaction(): void {
    this.trigger = null;
    this.transactionType = "none";
    this.currentOperations = [];
  }

  cancelCurrentTransactionFromExecution(): void {
    this.cancelCurrentTransaction = true;
  }

  undo(): void {
    console.log("Undo called");
    console.log("canUndo", this.canUndo);
    const transaction = this.undoStack.pop();
    if (transaction === undefined) return;
    console.log("transaction", transaction);
    this.applyInverse("undo", transaction);
    this.restoreInterface(transaction);
  }

  redo(): void {
    const transaction = this.redoStack.pop();
    if (transaction === undefined) return;
    this.applyInverse("redo", transaction);
    this.restoreInterface(transaction);
  }

  applyInverse(type: "undo" | "redo", transaction: Transaction): void {
    console.log("[applyInverse] called", { transactionType: type, transaction });
    this.transaction(
      () => {
        const { pool } = this.store;
        for (const op of [...transaction.operations].reverse()) {
          console.log("[applyInverse] processing op", op);
          if (op.type === "update") {
            const itemToUpdate = pool.getItemById(op.itemId);
            console.log("[applyInverse] update", { itemToUpdate, op });
            if (itemToUpdate === undefined) continue;
            itemToUpdate.updateField(op.property, op.oldValue ?? null);
            console.log("[applyInverse] updated field", op.property, "to", op.oldValue);
          } else if (op.type === "add") {
            console.log("[applyInverse] remove after add", op.itemId);
            pool.removeItemById(op.itemId);
          } else if (op.itemData !== undefined) {
            console.log("[applyInverse] add after remove", op.itemData);
            pool.addItem(op.itemData);
          }
        }
      },
      Triggers.applyInverse,
      type,
    );
    console.log("[applyInverse] finished");
  }

  /** Empties both stacks: a document just loaded, created or closed has no history. */
  clearHistory(): void {
    this.undoStack.clear();
    this.redoStack.clear();
  }

  private push(committed: Transaction, type: TransactionType): void {
    if (type === "transaction") {
      this.undoStack.push(committed);
      this.redoStack.clear();
    } else if (type === "undo") {
      this.redoStack.push(committed);
    } else if (type === "redo") {
      this.undoStack.push(committed);
    }
  }

  private restoreInterface(transaction: Transaction): void {
    this.store.ui.selection.replace(transaction.selection.slice());
    this.store.ui.path.replace(transaction.path.slice());
  }
}
