import { afterEach, describe, expect, it, vi } from "vitest";
import type { Item } from "../model/Item";
import type { RootStore } from "../app/RootStore";
import { id, quietConsole, storeWith } from "../testing/testSupport";
import { SyncCommand } from "./Command";
import type { Operation } from "../model/operations";
import { Triggers } from "../shared/triggers";

vi.mock("../bridge", () => ({
  invoke: vi.fn(async () => null),
  isDesktopRuntime: () => false,
  platform: () => "linux",
}));

const [A, B] = [id("a"), id("b")];
const U = new Date(Date.UTC(2025, 0, 1, 8, 0, 0, 5));
const T = new Date(Date.UTC(2025, 2, 1, 14, 5, 9, 120));

class Toggle extends SyncCommand<string> {
  canExecute = () => true;
  execute(store: RootStore) {
    store.pool.getItemById(this.params as string)?.toggleFinished();
  }
}

class Create extends SyncCommand<string> {
  canExecute = () => true;
  execute(store: RootStore) {
    store.pool.addItem({ id: this.params, parent_id: "root", position: "a5", text: "new" });
  }
}

class Nothing extends SyncCommand {
  canExecute = () => true;
  execute() {}
}

function setup(desktopRuntime = false) {
  const store = storeWith([{ id: A, position: "a0", text: "a" }], { desktopRuntime });
  store.transactions.transaction(
    () => store.pool.getItemById(A)?.updateField("updatedAt", U),
    Triggers.testArrange,
    "test",
  );
  store.file.setCurrentFile("/doc.vrl");
  return { store, item: store.pool.getItemById(A) as Item };
}

const updates = (operations: Operation[]) =>
  operations.map((op) =>
    op.type === "update" ? [op.property, op.oldValue, op.newValue] : op.type,
  );

afterEach(() => {
  vi.useRealTimers();
});

describe("undo and redo", () => {
  it("undoes, redoes and undoes again a finished-flag change exactly", () => {
    vi.useFakeTimers({ now: T, toFake: ["Date"] });
    const { store, item } = setup();
    const state = () => [item.finished, item.finishedAt, item.updatedAt];
    store.commands.executeCommand(new Toggle(Triggers.ToggleFinishedWithKeyboard, A));
    expect(updates(store.transactions.undoStack[0].operations)).toEqual([
      ["finished", false, true],
      ["finishedAt", null, T],
      ["updatedAt", U, T],
    ]);
    vi.setSystemTime(new Date(T.getTime() + 60_000));
    store.transactions.undo();
    expect(state()).toEqual([false, null, U]);
    expect(store.transactions.undoStack).toHaveLength(0);
    expect(updates(store.transactions.redoStack[0].operations)).toEqual([
      ["updatedAt", T, U],
      ["finishedAt", T, null],
      ["finished", true, false],
    ]);
    store.transactions.redo();
    expect(state()).toEqual([true, T, T]);
    expect(store.transactions.redoStack).toHaveLength(0);
    store.transactions.undo();
    expect(state()).toEqual([false, null, U]);
    expect(store.transactions.canRedo).toBe(true);
  });

  it("puts back the selection and path of before the change, and nothing else", () => {
    const { store } = setup();
    store.ui.selectedItem(A);
    store.ui.path.replace([A]);
    store.commands.executeCommand(new Create(Triggers.CreateItemWithKeyboard, B));
    store.ui.selectedItem(B);
    store.ui.path.replace([B]);
    store.ui.setEditingItemId(B);
    store.transactions.undo();
    expect(store.pool.getItemById(B)).toBeUndefined();
    expect(store.ui.selection.slice()).toEqual([A]);
    expect(store.ui.path.slice()).toEqual([A]);
    expect(store.ui.editingItemId).toBe(B);
  });

  it("brings a created item back with its fields and the dates of the redo", () => {
    const { store } = setup();
    store.commands.executeCommand(new Create(Triggers.CreateItemWithKeyboard, B));
    const created = (store.pool.getItemById(B) as Item).toPlain();
    store.transactions.undo();
    vi.useFakeTimers({ now: T, toFake: ["Date"] });
    store.transactions.redo();
    const back = (store.pool.getItemById(B) as Item).toPlain();
    expect(back).toEqual({ ...created, createdAt: T, updatedAt: T });
  });

  it("keeps committed values apart from later changes", () => {
    const { store, item } = setup();
    store.commands.executeCommand(new Create(Triggers.CreateItemWithKeyboard, B));
    const [operation] = store.transactions.undoStack[0].operations;
    store.transactions.transaction(() => item.updateText("later"), Triggers.testAct, "test");
    store.transactions.transaction(
      () => store.pool.getItemById(B)?.updateText("later"),
      Triggers.testAct,
      "test",
    );
    expect(operation.type === "add" && operation.itemData.text).toBe("new");
    expect(operation.type === "add" && operation.itemData.createdAt).toBeInstanceOf(Date);
  });

  it("does nothing when there is nothing to undo, and says so", () => {
    const { store } = setup();
    store.transactions.undo();
    store.transactions.redo();
    expect(quietConsole().log).toHaveBeenCalledWith("Undo called");
    expect(quietConsole().log).toHaveBeenCalledWith("canUndo", false);
    expect(store.transactions.undoStack).toHaveLength(0);
  });

  it("skips an update of an item that is gone and fails on an add whose item is gone", () => {
    const { store, item } = setup();
    store.commands.executeCommand(new Toggle(Triggers.ToggleFinishedWithKeyboard, A));
    store.transactions.transaction(
      () => store.pool.removeItemByItem(item),
      Triggers.testAct,
      "test",
    );
    expect(() => store.transactions.undo()).toThrow(
      new Error("No operations to commit, trigger: applyInverse"),
    );
    expect(store.transactions.redoStack).toHaveLength(0);
    store.commands.executeCommand(new Create(Triggers.CreateItemWithKeyboard, B));
    store.transactions.transaction(() => store.pool.removeItemById(B), Triggers.testAct, "test");
    expect(() => store.transactions.undo()).toThrow(new Error(`Item with id ${B} not found`));
    expect(store.transactions.undoStack).toHaveLength(0);
  });
});

describe("commits", () => {
  it("empties the redo stack on a change and keeps it when nothing changed", () => {
    const { store } = setup();
    store.commands.executeCommand(new Toggle(Triggers.ToggleFinishedWithKeyboard, A));
    store.transactions.undo();
    expect(() =>
      store.commands.executeCommand(new Nothing(Triggers.MoveSelectionUpWithKeyboard)),
    ).toThrow(new Error("No operations to commit, trigger: MoveSelectionUpWithKeyboard"));
    expect(store.transactions.redoStack).toHaveLength(1);
    store.commands.executeCommand(new Toggle(Triggers.ToggleFinishedWithKeyboard, A));
    expect(store.transactions.redoStack).toHaveLength(0);
    expect(store.transactions.undoStack).toHaveLength(1);
  });

  it("closes a failed empty commit, so a stray change is still refused", () => {
    const { store, item } = setup();
    expect(() =>
      store.commands.executeCommand(new Nothing(Triggers.MoveSelectionUpWithKeyboard)),
    ).toThrow();
    expect(store.transactions.transactionType).toBe("none");
    expect(() => item.updateText("stray")).toThrow(new Error("Not in transaction"));
  });

  it("refuses a commit with no open transaction", () => {
    const { store } = setup();
    expect(() => store.transactions.commitTransaction()).toThrow(new Error("Not in transaction"));
    expect(quietConsole().error).toHaveBeenCalledWith("trigger", null);
  });

  it("commits an empty file transaction to no stack, starting a save", () => {
    const { store } = setup(true);
    const save = vi.spyOn(store.commands, "executeCommand");
    const committed = store.transactions.transaction(() => undefined, Triggers.clearPool, "file");
    expect(committed?.operations).toEqual([]);
    expect(committed?.trigger).toBe(Triggers.clearPool);
    expect(store.transactions.undoStack).toHaveLength(0);
    expect(save).toHaveBeenCalledTimes(1);
    expect(save.mock.calls[0][0].trigger).toBe(Triggers.SaveFileWithTransaction);
  });

  it("starts no save outside the desktop shell", () => {
    const { store } = setup(false);
    const save = vi.spyOn(store.commands, "executeCommand");
    store.transactions.transaction(() => undefined, Triggers.clearPool, "file");
    expect(save).not.toHaveBeenCalled();
  });

  it("drops the operations of a function that throws, keeping its changes", () => {
    const { store, item } = setup(true);
    const save = vi.spyOn(store.commands, "executeCommand");
    expect(() =>
      store.transactions.transaction(() => {
        item.updateText("kept");
        throw new Error("late");
      }, Triggers.testAct),
    ).toThrow(new Error("late"));
    expect(item.text).toBe("kept");
    expect(store.transactions.currentOperations).toHaveLength(0);
    expect(store.transactions.undoStack).toHaveLength(0);
    expect(save).not.toHaveBeenCalled();
  });

  it("discards a commit marked by the command, without a save", () => {
    const { store, item } = setup(true);
    const save = vi.spyOn(store.commands, "executeCommand");
    const committed = store.transactions.transaction(() => {
      item.updateText("kept");
      store.transactions.cancelCurrentTransactionFromExecution();
    }, Triggers.PasteWithKeyboard);
    expect(committed).toBeUndefined();
    expect(store.transactions.undoStack).toHaveLength(0);
    expect(save).not.toHaveBeenCalled();
  });

  it("keeps ten thousand transactions on the undo stack", () => {
    const { store } = setup();
    for (let round = 0; round < 10_000; round += 1) {
      store.commands.executeCommand(new Toggle(Triggers.ToggleFinishedWithKeyboard, A));
    }
    expect(store.transactions.undoStack).toHaveLength(10_000);
  });

  it("logs each step of a transaction", () => {
    const { store } = setup();
    const { log } = quietConsole();
    log.mockClear();
    store.commands.executeCommand(new Toggle(Triggers.ToggleFinishedWithKeyboard, A));
    const trigger = Triggers.ToggleFinishedWithKeyboard;
    expect(log.mock.calls).toEqual([
      ["transaction called", { trigger, type: "transaction" }],
      ["beginTransaction", { trigger, type: "transaction" }],
      ["transaction"],
    ]);
  });
});
