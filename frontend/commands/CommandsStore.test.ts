import { describe, expect, it, vi } from "vitest";
import type { RootStore } from "../app/RootStore";
import { id, quietConsole, storeWith } from "../testing/testSupport";
import { AsyncCommand, SyncCommand } from "./Command";
import { Triggers } from "../shared/triggers";
import { tryCatch, tryCatchAsync } from "../shared/tryCatch";

const A = id("a");
const failure = new Error("boom");

type Behaviour = "change" | "nothing" | "throw after change";

function act(store: RootStore, behaviour: Behaviour) {
  if (behaviour === "nothing") return;
  store.pool.getItemById(A)?.updateText("changed");
  if (behaviour === "throw after change") throw failure;
}

class SyncInTransaction extends SyncCommand<Behaviour> {
  canExecute = () => true;
  execute(store: RootStore) {
    act(store, this.params as Behaviour);
  }
}

class AsyncInTransaction extends AsyncCommand<Behaviour> {
  canExecute = () => true;
  async execute(store: RootStore) {
    await Promise.resolve();
    act(store, this.params as Behaviour);
  }
}

class SyncOutside extends SyncCommand<Behaviour> {
  override readonly inTransaction = false;
  canExecute = () => true;
  execute(store: RootStore) {
    if (this.params === "throw after change") throw failure;
    store.ui.selectedItem(A);
  }
}

class AsyncOutside extends AsyncCommand<Behaviour> {
  override readonly inTransaction = false;
  canExecute = () => true;
  async execute(store: RootStore) {
    await Promise.resolve();
    if (this.params === "throw after change") throw failure;
    store.ui.selectedItem(A);
  }
}

class Refused extends SyncCommand {
  canExecute = () => false;
  execute = vi.fn();
}

const trigger = Triggers.MoveSelectionUpWithKeyboard;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup() {
  const store = storeWith([{ id: A, text: "before", position: "a0" }], { desktopRuntime: false });
  store.file.setCurrentFile("/doc.vrl");
  return store;
}

describe("executeCommand", () => {
  it("does nothing at all when the command cannot execute", () => {
    const store = setup();
    const begin = vi.spyOn(store.transactions, "beginTransaction");
    quietConsole().log.mockClear();
    const command = new Refused(trigger);
    store.commands.executeCommand(command);
    expect(command.execute).not.toHaveBeenCalled();
    expect(begin).not.toHaveBeenCalled();
    expect(quietConsole().log).not.toHaveBeenCalled();
  });

  it.each([
    ["in a transaction, synchronous, changing", SyncInTransaction, "change", null, 1, null],
    [
      "in a transaction, synchronous, changing nothing",
      SyncInTransaction,
      "nothing",
      "No operations to commit, trigger: MoveSelectionUpWithKeyboard",
      0,
      null,
    ],
    [
      "in a transaction, synchronous, throwing",
      SyncInTransaction,
      "throw after change",
      failure,
      0,
      null,
    ],
    ["in a transaction, asynchronous, changing", AsyncInTransaction, "change", null, 1, null],
    [
      "in a transaction, asynchronous, changing nothing",
      AsyncInTransaction,
      "nothing",
      null,
      0,
      "No operations to commit, trigger: MoveSelectionUpWithKeyboard",
    ],
    [
      "in a transaction, asynchronous, throwing",
      AsyncInTransaction,
      "throw after change",
      null,
      0,
      failure,
    ],
    ["outside, synchronous", SyncOutside, "change", null, 0, null],
    ["outside, synchronous, throwing", SyncOutside, "throw after change", failure, 0, null],
    ["outside, asynchronous", AsyncOutside, "change", null, 0, null],
    ["outside, asynchronous, throwing", AsyncOutside, "throw after change", null, 0, failure],
  ])("%s", async (name, Class, behaviour, thrown, undoEntries, logged) => {
    const store = setup();
    const command = new Class(trigger, behaviour as Behaviour);
    const run = () => store.commands.executeCommand(command);
    if (thrown === null) expect(run).not.toThrow();
    else expect(run).toThrow(thrown);
    await flush();
    expect(store.transactions.undoStack).toHaveLength(undoEntries);
    expect(store.transactions.transactionType).toBe("none");
    const { error } = quietConsole();
    const asyncLine = name.startsWith("in a transaction")
      ? "Erreur lors de l'exécution de la commande asynchrone en transaction:"
      : "Error during command execution:";
    if (logged === null) expect(error).not.toHaveBeenCalled();
    else
      expect(error).toHaveBeenCalledWith(
        asyncLine,
        typeof logged === "string" ? new Error(logged) : logged,
      );
    if (behaviour === "throw after change" && Class !== SyncOutside && Class !== AsyncOutside) {
      expect(store.pool.getItemById(A)?.text).toBe("changed");
    }
  });

  it("hands the caller the very error thrown", () => {
    const store = setup();
    let caught: unknown;
    try {
      store.commands.executeCommand(new SyncInTransaction(trigger, "throw after change"));
    } catch (error) {
      caught = error;
    }
    expect(caught).toBe(failure);
  });

  it("logs an asynchronous command discarded at its commit", async () => {
    class Discarded extends AsyncCommand {
      canExecute = () => true;
      async execute(store: RootStore) {
        store.transactions.cancelCurrentTransactionFromExecution();
      }
    }
    const store = setup();
    store.commands.executeCommand(new Discarded(trigger));
    await flush();
    expect(quietConsole().log).toHaveBeenCalledWith("cancelCurrentTransaction");
    expect(quietConsole().error).toHaveBeenCalledWith(
      "Erreur lors de l'exécution de la commande asynchrone en transaction:",
      new Error("Failed to commit transaction"),
    );
    expect(store.transactions.cancelCurrentTransaction).toBe(false);
  });
});

describe("tryCatch", () => {
  it.each([
    ["a value", () => 5, [undefined, 5]],
    ["no value", () => undefined, [undefined, undefined]],
    [
      "an error",
      () => {
        throw failure;
      },
      [failure, undefined],
    ],
    [
      "a bare undefined",
      () => {
        throw undefined;
      },
      [new Error("undefined"), undefined],
    ],
  ])("of a function giving %s", async (_name, fn, expected) => {
    expect(tryCatch(fn)).toEqual(expected);
    expect(await tryCatchAsync(async () => fn())).toEqual(expected);
  });
});
