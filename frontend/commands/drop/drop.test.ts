import { describe, expect, it } from "vitest";
import type { Operation } from "../../model/operations";
import { Triggers } from "../../shared/triggers";
import type { Item } from "../../model/Item";
import type { RootStore } from "../../app/RootStore";
import { id, storeWith, type FixtureRecord } from "../../testing/testSupport";
import type { HoveredKind } from "../../model/UiStore";
import { CancelDragCommand } from "../drag/CancelDragCommand";
import { DropDuplicateCommand } from "./DropDuplicateCommand";
import { DropMoveCommand } from "./DropMoveCommand";
import { dragRecord } from "../../testing/dragRecord";

const stamp = new Date("2025-03-01T14:05:09.120Z");

// At the top: F (folder, a0) holding G (a0), H (a1) and I (a2); then J (a1), K (a2), L (a3).
// G holds M, which holds N.
const [F, G, H, I, J, K, L, M, N] = ["f", "g", "h", "i", "j", "k", "l", "m", "n"].map(id);

const outlineRecords: FixtureRecord[] = [
  { id: F, position: "a0", text: "Folder" },
  { id: G, parent_id: F, position: "a0", text: "G", finished: true, finishedAt: stamp },
  { id: H, parent_id: F, position: "a1", text: "H" },
  { id: I, parent_id: F, position: "a2", text: "I" },
  { id: J, position: "a1", text: "J" },
  { id: K, position: "a2", text: "K" },
  { id: L, position: "a3", text: "L" },
  { id: M, parent_id: G, position: "b5", text: "M", finished: true, finishedAt: stamp },
  { id: N, parent_id: M, position: "Zz", text: "N" },
];

function outline(records: FixtureRecord[] = outlineRecords): RootStore {
  const store = storeWith(
    records.map((record) => ({ createdAt: stamp, updatedAt: stamp, ...record })),
  );
  store.file.setCurrentFile("/doc.vrl");
  return store;
}

/** Puts the store in a running drag of `selection` over `target` with `kind`. */
function dragOver(
  store: RootStore,
  selection: string[],
  target: string,
  kind: HoveredKind,
  path: string[] = [],
): void {
  store.ui.path.replace(path);
  store.ui.selection.replace(selection);
  const record = dragRecord("start", selection);
  store.ui.setDragging(record);
  store.ui.setDragging({ ...record, status: "drag" });
  store.ui.setHoveredItemId(target, kind);
}

function item(store: RootStore, itemId: string): Item {
  const found = store.pool.getItemById(itemId);
  if (found === undefined) throw new Error("missing " + itemId);
  return found;
}

function childTexts(store: RootStore, parentId: string): string[] {
  return store.pool.getItemsByParentId(parentId).map((child) => child.text);
}

function lastOperations(store: RootStore): Operation[] {
  return store.transactions.undoStack.at(-1)?.operations ?? [];
}

const move = () => new DropMoveCommand(Triggers.MoveSelectionWithDrag);
const duplicate = () => new DropDuplicateCommand(Triggers.DuplicateSelectionWithDrag);

describe("the keys of a drop", () => {
  it.each<[string, string[], string, HoveredKind, string[], string[]]>([
    ["in onto a leaf", [K], J, "in", [], ["a0"]],
    ["two in onto a leaf", [K, L], J, "in", [], ["a0", "a1"]],
    ["in onto a folder whose last child is a2", [J], F, "in", [], ["a3"]],
    ["one between a0 and a1", [L], J, "before", [], ["a0V"]],
    ["one between a0 and a1, from after a0", [L], F, "after", [], ["a0V"]],
    ["three between a0 and a1", [G, H, I], J, "before", [F], ["a0G", "a0V", "a0l"]],
    ["before the first item", [L], F, "before", [], ["Zz"]],
    ["after the last item", [J], L, "after", [], ["a4"]],
  ])("%s", (_name, selection, target, kind, path, expected) => {
    const store = outline();
    dragOver(store, selection, target, kind, path);
    store.commands.executeCommand(move());
    expect(selection.map((moved) => item(store, moved).position)).toEqual(expected);
  });

  it("gives the keys in the items' sibling order, whatever the selection's order", () => {
    const store = outline();
    dragOver(store, [L, J], F, "in");
    store.commands.executeCommand(move());
    expect(childTexts(store, F)).toEqual(["G", "H", "I", "J", "L"]);
  });

  it("replaces the key of a dropped item that was the target's neighbour", () => {
    const store = outline();
    dragOver(store, [J, K], L, "before");
    store.commands.executeCommand(move());
    expect(childTexts(store, "root")).toEqual(["Folder", "J", "K", "L"]);
    expect([J, K].map((moved) => item(store, moved).position)).toEqual(["a2G", "a2V"]);
  });
});

describe("DropMoveCommand", () => {
  it("records only the position for a move among siblings, and keeps updatedAt", () => {
    const store = outline();
    dragOver(store, [L], J, "before");
    const before = item(store, L).updatedAt;
    store.commands.executeCommand(move());
    expect(lastOperations(store)).toEqual([
      { type: "update", itemId: L, property: "position", oldValue: "a3", newValue: "a0V" },
    ]);
    expect(item(store, L).updatedAt).toBe(before);
  });

  it("records the parent then the position of each item, in sibling order", () => {
    const store = outline();
    dragOver(store, [H, G], K, "after", [F]);
    store.commands.executeCommand(move());
    expect(
      lastOperations(store).map((op) => op.type === "update" && [op.itemId, op.property]),
    ).toEqual([
      [G, "parent_id"],
      [G, "position"],
      [H, "parent_id"],
      [H, "position"],
    ]);
    expect(childTexts(store, "root")).toEqual(["Folder", "J", "K", "G", "H", "L"]);
  });

  it("closes the moved item's column and leaves the selection; undo brings all back", () => {
    const store = outline();
    dragOver(store, [G], K, "after", [F, G]);
    store.commands.executeCommand(move());
    expect(store.ui.path.slice()).toEqual([F]);
    expect(store.ui.selection.slice()).toEqual([G]);

    store.commands.executeCommand(new CancelDragCommand(Triggers.CancelDragWithMouseUp));
    store.transactions.undo();
    expect([item(store, G).parent_id, item(store, G).position]).toEqual([F, "a0"]);
    expect(store.ui.path.slice()).toEqual([F, G]);
    expect(store.ui.selection.slice()).toEqual([G]);
  });

  it("leaves out selected ids that name no item", () => {
    const store = outline();
    dragOver(store, [K, id("gone")], J, "in");
    store.commands.executeCommand(move());
    expect(childTexts(store, J)).toEqual(["K"]);
  });
});

describe("DropDuplicateCommand", () => {
  it("copies a subtree with fresh ids, keeping texts, states and the descendants' keys", () => {
    const store = outline();
    dragOver(store, [G], K, "after", [F]);
    store.commands.executeCommand(duplicate());

    const added = lastOperations(store).map((op) => (op.type === "add" ? op.itemData : undefined));
    expect(added.map((record) => record?.text)).toEqual(["G", "M", "N"]);
    const [copyG, copyM, copyN] = added.map((record) => item(store, record?.id ?? ""));
    expect(new Set([copyG.id, copyM.id, copyN.id, G, M, N]).size).toBe(6);
    expect([copyG.parent_id, copyM.parent_id, copyN.parent_id]).toEqual([
      "root",
      copyG.id,
      copyM.id,
    ]);
    expect([copyG.position, copyM.position, copyN.position]).toEqual(["a2V", "b5", "Zz"]);
    expect([copyG.finished, copyG.finishedAt, copyN.finished]).toEqual([true, stamp, false]);
    expect(childTexts(store, G)).toEqual(["M"]);
  });

  it("keeps the sources selected and the path as it was", () => {
    const store = outline();
    dragOver(store, [H, I], J, "in", [F]);
    store.commands.executeCommand(duplicate());
    expect(childTexts(store, J)).toEqual(["H", "I"]);
    expect(childTexts(store, F)).toEqual(["G", "H", "I"]);
    expect(store.ui.selection.slice()).toEqual([H, I]);
    expect(store.ui.path.slice()).toEqual([F]);
  });

  it("copies an item met twice through a repeated id once", () => {
    // The second record with F's id lies under G, so F's subtree reaches F again.
    const store = outline([
      ...outlineRecords.slice(0, 7),
      { id: F, parent_id: H, position: "a0", text: "Again" },
    ]);
    dragOver(store, [F], J, "after");
    store.commands.executeCommand(duplicate());
    const texts = lastOperations(store).map((op) => (op.type === "add" ? op.itemData.text : ""));
    expect(texts).toEqual(["Folder", "G", "H", "Again", "I"]);
  });
});

describe("refused drops", () => {
  const refused = "No operations to commit, trigger: MoveSelectionWithDrag";

  it.each<[string, string[], string, HoveredKind, string[]]>([
    ["onto a selected item", [J, K], K, "after", []],
    ["in onto the parent of the first selected", [G], F, "in", [F]],
    ["in onto an ancestor further up", [N], G, "in", [F, G, M]],
    // The column of a dragged item's children is hidden, but a move may still name a row of it.
    ["into the subtree of a dragged item", [G], M, "before", [F, G]],
    ["onto an item of a column that is not displayed", [J], H, "after", []],
  ])("%s changes nothing", (_name, selection, target, kind, path) => {
    const store = outline();
    dragOver(store, selection, target, kind, path);
    expect(() => store.commands.executeCommand(move())).toThrow(refused);
    expect(store.transactions.undoStack.length).toBe(0);
  });

  it.each<[string, HoveredKind]>([
    ["before", "before"],
    ["after", "after"],
  ])("allows a move %s an ancestor", (_name, kind) => {
    const store = outline();
    dragOver(store, [G], F, kind, [F]);
    store.commands.executeCommand(move());
    expect(item(store, G).parent_id).toBe("root");
  });

  it("ends its walk up at an item already seen", () => {
    // P and Q name each other as parent; the lookup of F's id finds P first.
    const [P, Q] = [F, id("q")];
    const store = outline([
      { id: P, parent_id: Q, position: "a0", text: "P" },
      { id: Q, parent_id: P, position: "a0", text: "Q" },
      { id: F, position: "a0", text: "Top" },
      { id: J, position: "a1", text: "J" },
    ]);
    dragOver(store, [J], F, "before");
    store.commands.executeCommand(move());
    expect(childTexts(store, "root")).toEqual(["J", "Top"]);
  });

  it.each([
    ["DropMoveCommand", move],
    ["DropDuplicateCommand", duplicate],
  ])("%s runs only during a drag", (_name, make) => {
    const store = outline();
    store.ui.selectedItem(J);
    store.ui.setHoveredItemId(K, "in");
    expect(make().canExecute(store)).toBe(false);
  });
});
