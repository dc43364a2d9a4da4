import { beforeEach, describe, expect, it, vi } from "vitest";
import { clipboard } from "../../bridge/plugins";
import type { RootStore } from "../../app/RootStore";
import { ToggleFinishedCommand } from "../status/ToggleFinishedCommand";
import type { AsyncCommand } from "../Command";
import { Triggers } from "../../shared/triggers";
import {
  childTexts,
  deferred,
  documentWith,
  id,
  item,
  named,
  run,
  select,
  selectedTexts,
  settle,
} from "../../testing/outline";
import { CopyCommand } from "./CopyCommand";
import { CutCommand } from "./CutCommand";
import { PasteCommand } from "./PasteCommand";

vi.mock("../../bridge/plugins", () => ({
  clipboard: { readText: vi.fn(), writeText: vi.fn() },
}));

const readText = vi.mocked(clipboard.readText);
const writeText = vi.mocked(clipboard.writeText);
const ASYNC_FAILURE = "Erreur lors de l'exécution de la commande asynchrone en transaction:";

let board = "";
beforeEach(() => {
  board = "";
  readText.mockReset().mockImplementation(async () => board);
  writeText.mockReset().mockImplementation(async (text: string) => {
    board = text;
    return null;
  });
});

// Milk (with Eggs, finished, and Butter) and Bread at the top level; Tea after Bread.
function groceries(): RootStore {
  return documentWith([
    named("Milk", "a0"),
    named("Bread", "a1"),
    named("Tea", "a2"),
    { ...named("Eggs", "a0", "Milk"), finished: true, finishedAt: new Date(5) },
    named("Butter", "a1", "Milk"),
    named("Yolk", "a0", "Eggs"),
  ]);
}

async function runAndSettle(store: RootStore, command: Parameters<typeof run>[1]) {
  run(store, command);
  await settle();
}

describe("copy", () => {
  it("writes the selection's subtrees in position order", async () => {
    const store = groceries();
    select(store, "Bread", "Milk");
    await runAndSettle(store, new CopyCommand(Triggers.CopyWithKeyboard));
    expect(writeText).toHaveBeenCalledWith(
      "- [ ] Milk\n  - [x] Eggs\n    - [ ] Yolk\n  - [ ] Butter\n- [ ] Bread",
    );
    expect(store.transactions.undoStack).toHaveLength(0);
  });

  it("logs a failed write and changes nothing", async () => {
    const store = groceries();
    select(store, "Tea");
    writeText.mockRejectedValueOnce("no display");
    await runAndSettle(store, new CopyCommand(Triggers.CopyWithMouse));
    expect(console.error).toHaveBeenCalledWith("Failed to copy to clipboard:", "no display");
  });

  it("acts only on a selection or in a context menu", () => {
    const store = groceries();
    expect(new CopyCommand(Triggers.CopyWithKeyboard).canExecute(store)).toBe(false);
    select(store, "Tea");
    expect(new CopyCommand(Triggers.CopyWithKeyboard).canExecute(store)).toBe(true);
  });
});

describe("cut", () => {
  it("copies a folder and removes its whole subtree, descendants first; undo brings all back", async () => {
    const store = groceries();
    select(store, "Milk");
    const before = store.pool.items.map((entry) => entry.plainRecord());
    await runAndSettle(store, new CutCommand(Triggers.CutWithKeyboard));
    expect(board).toBe("- [ ] Milk\n  - [x] Eggs\n    - [ ] Yolk\n  - [ ] Butter");
    expect(childTexts(store)).toEqual(["Bread", "Tea"]);
    expect(store.pool.items).toHaveLength(2);
    const [entry] = store.transactions.undoStack;
    expect(
      entry.operations.map((op) => [op.type, store.pool.getItemById(op.itemId)?.text ?? op.itemId]),
    ).toEqual([
      ["remove", id("Yolk")],
      ["remove", id("Eggs")],
      ["remove", id("Butter")],
      ["remove", id("Milk")],
    ]);
    // Nothing above the first item: nothing selected.
    expect(store.ui.selection.slice()).toEqual([]);
    store.transactions.undo();
    expect(childTexts(store)).toEqual(["Milk", "Bread", "Tea"]);
    expect(childTexts(store, "Milk")).toEqual(["Eggs", "Butter"]);
    expect(childTexts(store, "Eggs")).toEqual(["Yolk"]);
    expect(item(store, "Eggs").finished).toBe(true);
    expect(store.pool.items.map((entry) => entry.plainRecord().id).sort()).toEqual(
      before.map((record) => record.id).sort(),
    );
    expect(selectedTexts(store)).toEqual(["Milk"]);
  });

  it.each<[string, string[], string[], string[], string[]]>([
    [
      "the item above the first cut one is selected and opened",
      ["Butter"],
      ["Eggs"],
      ["Milk", "Eggs"],
      ["Eggs"],
    ],
    ["a range, above its first item", ["Tea", "Bread"], ["Milk"], ["Milk"], ["Eggs", "Butter"]],
    [
      "nothing above: nothing selected, the cut id leaves the path",
      ["Eggs"],
      [],
      ["Milk"],
      ["Butter"],
    ],
  ])("%s", async (_name, selection, selected, path, milkChildren) => {
    const store = groceries();
    select(store, ...selection);
    await runAndSettle(store, new CutCommand(Triggers.CutWithKeyboard));
    expect(selectedTexts(store)).toEqual(selected);
    expect(store.ui.path.map((entry) => store.pool.getItemById(entry)?.text)).toEqual(path);
    expect(childTexts(store, "Milk")).toEqual(milkChildren);
  });

  it("removes nothing when the clipboard write fails", async () => {
    const store = groceries();
    select(store, "Tea");
    writeText.mockRejectedValueOnce("no display");
    await runAndSettle(store, new CutCommand(Triggers.CutWithKeyboard));
    expect(childTexts(store)).toEqual(["Milk", "Bread", "Tea"]);
    expect(console.error).toHaveBeenCalledWith("Failed to cut items:", "no display");
    expect(console.error).toHaveBeenCalledWith(
      ASYNC_FAILURE,
      new Error("No operations to commit, trigger: CutWithKeyboard"),
    );
  });

  it("acts in any context while something is selected, even behind the print dialog", () => {
    const store = groceries();
    expect(new CutCommand(Triggers.CutWithKeyboard).canExecute(store)).toBe(false);
    select(store, "Tea");
    store.ui.setPrintDialog({ isOpen: true, firstLevelItemIds: [] });
    expect(new CutCommand(Triggers.CutWithKeyboard).canExecute(store)).toBe(true);
  });

  it("ends in a cyclic document", async () => {
    const store = documentWith([
      named("A", "a0"),
      named("B", "a0", "C"),
      named("C", "a0", "B"),
      named("D", "a1"),
    ]);
    const runtime = store.pool.items;
    // B and C are each other's parent; C is also given as a child of A by a repeated id.
    store.transactions.transaction(
      () =>
        store.pool.addItem({ id: id("C"), text: "C again", parent_id: id("A"), position: "a0" }),
      Triggers.testArrange,
      "test",
    );
    select(store, "A");
    await runAndSettle(store, new CutCommand(Triggers.CutWithKeyboard));
    expect(runtime.map((entry) => entry.text)).toContain("D");
    expect(store.transactions.undoStack).toHaveLength(1);
  });
});

describe("paste", () => {
  it.each<[string, string, string[], string | undefined, string[], [string, string][]]>([
    [
      "after the selection, between it and its next sibling",
      "- [ ] Jam\n  - [x] Lid",
      ["Milk"],
      undefined,
      ["Milk", "Jam", "Bread", "Tea"],
      [
        ["Jam", "a0V"],
        ["Lid", "a0"],
      ],
    ],
    [
      "after the last selected item of a range",
      "- [ ] Jam\n- [ ] Oil",
      ["Milk", "Bread"],
      undefined,
      ["Milk", "Bread", "Jam", "Oil", "Tea"],
      [
        ["Jam", "a1G"],
        ["Oil", "a1V"],
      ],
    ],
    [
      "after the last item of a column",
      "- [ ] Jam",
      ["Tea"],
      undefined,
      ["Milk", "Bread", "Tea", "Jam"],
      [["Jam", "a3"]],
    ],
    [
      "at the end of a column given by its id",
      "- [ ] Jam\n- [ ] Oil",
      ["Milk"],
      "root",
      ["Milk", "Bread", "Tea", "Jam", "Oil"],
      [
        ["Jam", "a3"],
        ["Oil", "a4"],
      ],
    ],
  ])("%s", async (_name, text, selection, columnId, expected, keys) => {
    const store = groceries();
    board = text;
    select(store, ...selection);
    await runAndSettle(store, new PasteCommand(Triggers.PasteWithKeyboard, { columnId }));
    expect(childTexts(store)).toEqual(expected);
    for (const [name, position] of keys) {
      expect(store.pool.items.find((entry) => entry.text === name)?.position).toBe(position);
    }
    expect(selectedTexts(store)).toEqual(selection);
    expect(store.transactions.undoStack).toHaveLength(1);
  });

  it("gives pasted items fresh ids, their marks, no finish date, and children keys from a0", async () => {
    const store = groceries();
    board = "- [ ] Jam\n  - [x] Lid\n  - [ ] Jar";
    select(store, "Milk");
    await runAndSettle(store, new PasteCommand(Triggers.PasteWithKeyboard, {}));
    const jam = store.pool.items.find((entry) => entry.text === "Jam")!;
    const children = store.pool.getItemsByParentId(jam.id).map((entry) => entry.plainRecord());
    expect(children).toMatchObject([
      { text: "Lid", finished: true, finishedAt: null, position: "a0" },
      { text: "Jar", finished: false, finishedAt: null, position: "a1" },
    ]);
    expect(jam.id).toMatch(/^[a-z][a-z0-9]{23}$/);
  });

  it("pastes into an empty column of an open folder with keys a0, a1", async () => {
    const store = documentWith([named("F", "a0")]);
    select(store, "F");
    board = "- [ ] One\n- [ ] Two";
    await runAndSettle(store, new PasteCommand(Triggers.PasteWithMouse, { columnId: id("F") }));
    expect(
      store.pool.getItemsByParentId(id("F")).map((entry) => [entry.text, entry.position]),
    ).toEqual([
      ["One", "a0"],
      ["Two", "a1"],
    ]);
  });

  it.each<[string, () => void, unknown[][]]>([
    [
      "an empty clipboard cancels: no undo entry",
      () => (board = ""),
      [[ASYNC_FAILURE, new Error("Failed to commit transaction")]],
    ],
    [
      "a failed read",
      () => readText.mockRejectedValueOnce("The clipboard holds no text"),
      [
        ["Failed to paste:", "The clipboard holds no text"],
        [ASYNC_FAILURE, new Error("No operations to commit, trigger: PasteWithKeyboard")],
      ],
    ],
    [
      "no task lines",
      () => (board = "Milk\n\nEggs"),
      [[ASYNC_FAILURE, new Error("No operations to commit, trigger: PasteWithKeyboard")]],
    ],
  ])("inserts nothing for %s", async (_name, arrange, logged) => {
    const store = groceries();
    select(store, "Milk");
    arrange();
    await runAndSettle(store, new PasteCommand(Triggers.PasteWithKeyboard, {}));
    expect(store.pool.items).toHaveLength(6);
    expect(store.transactions.undoStack).toHaveLength(0);
    expect(vi.mocked(console.error).mock.calls).toEqual(logged);
    expect(store.transactions.transactionType).toBe("none");
  });

  it("pastes into a column by id in any context, and otherwise only on a selection, editor or menu", () => {
    const store = groceries();
    expect(new PasteCommand(Triggers.PasteWithMouse, { columnId: "root" }).canExecute(store)).toBe(
      true,
    );
    expect(new PasteCommand(Triggers.PasteWithKeyboard, {}).canExecute(store)).toBe(false);
    select(store, "Tea");
    expect(new PasteCommand(Triggers.PasteWithKeyboard, {}).canExecute(store)).toBe(true);
  });

  it("keeps each undo entry to its own changes while another command runs during the wait", async () => {
    const store = groceries();
    select(store, "Tea");
    const answer = deferred<string>();
    readText.mockReturnValueOnce(answer.promise);
    run(store, new PasteCommand(Triggers.PasteWithKeyboard, {}));
    run(store, new ToggleFinishedCommand(Triggers.ToggleFinishedWithKeyboard));
    answer.resolve("- [ ] Jam\n  - [ ] Lid");
    await settle();
    const [toggle, paste] = store.transactions.undoStack;
    expect(toggle.trigger?.name).toBe("ToggleFinishedWithKeyboard");
    expect(toggle.operations.every((op) => op.itemId === id("Tea"))).toBe(true);
    expect(paste.trigger?.name).toBe("PasteWithKeyboard");
    expect(paste.operations.map((op) => op.type)).toEqual(["add", "add"]);
    expect(console.error).not.toHaveBeenCalled();
    store.transactions.undo();
    expect(childTexts(store)).toEqual(["Milk", "Bread", "Tea"]);
    expect(item(store, "Tea").finished).toBe(true);
    store.transactions.undo();
    expect(item(store, "Tea").finished).toBe(false);
  });

  it("keeps two pastes waiting at once apart", async () => {
    const store = groceries();
    select(store, "Tea");
    const first = deferred<string>();
    const second = deferred<string>();
    readText.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    run(store, new PasteCommand(Triggers.PasteWithKeyboard, {}));
    run(store, new PasteCommand(Triggers.PasteWithMouse, { columnId: "root" }));
    second.resolve("- [ ] Two");
    first.resolve("- [ ] One");
    await settle();
    expect(store.transactions.undoStack.map((entry) => entry.trigger?.name)).toEqual([
      "PasteWithMouse",
      "PasteWithKeyboard",
    ]);
    expect(store.transactions.undoStack.map((entry) => entry.operations.length)).toEqual([1, 1]);
    expect(childTexts(store)).toEqual(["Milk", "Bread", "Tea", "One", "Two"]);
  });

  it.each([
    ["root column", { columnId: "root" }],
    ["selection", {}],
  ])("drops what the clipboard gives once another document is open (%s)", async (_name, params) => {
    const store = groceries();
    select(store, "Tea");
    const answer = deferred<string>();
    readText.mockReturnValueOnce(answer.promise);
    run(store, new PasteCommand(Triggers.PasteWithMouse, params));
    store.file.setCurrentFile("/other.vrl");
    answer.resolve("- [ ] Jam");
    await settle();
    expect(childTexts(store)).toEqual(["Milk", "Bread", "Tea"]);
    expect(store.transactions.undoStack).toHaveLength(0);
  });

  it("finds where to insert once the clipboard has answered", async () => {
    const store = groceries();
    select(store, "Milk");
    const answer = deferred<string>();
    readText.mockReturnValueOnce(answer.promise);
    run(store, new PasteCommand(Triggers.PasteWithKeyboard, {}));
    select(store, "Bread");
    answer.resolve("- [ ] Jam");
    await settle();
    expect(childTexts(store)).toEqual(["Milk", "Bread", "Jam", "Tea"]);
  });
});

describe("cut while another command runs during the wait", () => {
  it("removes only what is still there, in an undo entry of its own", async () => {
    const store = groceries();
    select(store, "Bread", "Tea");
    const written = deferred<null>();
    writeText.mockReturnValueOnce(written.promise);
    run(store, new CutCommand(Triggers.CutWithKeyboard));
    run(store, new ToggleFinishedCommand(Triggers.ToggleFinishedWithKeyboard));
    written.resolve(null);
    await settle();
    expect(store.transactions.undoStack.map((entry) => entry.trigger?.name)).toEqual([
      "ToggleFinishedWithKeyboard",
      "CutWithKeyboard",
    ]);
    expect(childTexts(store)).toEqual(["Milk"]);
    store.transactions.undo();
    expect(childTexts(store)).toEqual(["Milk", "Bread", "Tea"]);
    expect(item(store, "Tea").finished).toBe(true);
  });
});

describe("the undo entry of a cut or a paste", () => {
  // The user moves on to Bread while the clipboard is still answering.
  it.each<[string, () => AsyncCommand<unknown>, string, () => void]>([
    [
      "cut",
      () => new CutCommand(Triggers.CutWithKeyboard),
      "Tea",
      () => writeText.mockReturnValueOnce(Promise.resolve(null)),
    ],
    [
      "paste",
      () => new PasteCommand(Triggers.PasteWithKeyboard, {}),
      "Milk",
      () => (board = "- [ ] Jam"),
    ],
  ])(
    "of a %s restores the selection and path from when it started",
    async (_name, command, start, arrange) => {
      const store = groceries();
      select(store, start);
      arrange();
      run(store, command());
      select(store, "Bread");
      await settle();
      const [entry] = store.transactions.undoStack;
      expect(entry.selection).toEqual([id(start)]);
      expect(entry.path).toEqual([id(start)]);
      store.transactions.undo();
      expect(selectedTexts(store)).toEqual([start]);
      expect(store.ui.path.slice()).toEqual([id(start)]);
    },
  );

  it.each<[string, () => AsyncCommand<unknown>]>([
    ["cut", () => new CutCommand(Triggers.CutWithKeyboard)],
    ["paste", () => new PasteCommand(Triggers.PasteWithKeyboard, {})],
  ])("of a %s is logged as an asynchronous transaction is", async (_name, command) => {
    const store = groceries();
    select(store, "Tea");
    board = "- [ ] Jam";
    const log = vi.mocked(console.log);
    log.mockClear();
    const made = command();
    run(store, made);
    await settle();
    expect(log.mock.calls).toEqual([
      ["beginTransaction", { trigger: made.trigger, type: "transaction" }],
      ["transaction"],
    ]);
  });
});
