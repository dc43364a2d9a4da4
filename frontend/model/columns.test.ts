import { autorun } from "mobx";
import { describe, expect, it, vi } from "vitest";
import { Triggers } from "../shared/triggers";
import { ColumnItem, type RowState } from "./ColumnItem";
import type { RootStore } from "../app/RootStore";
import { id, recorded, storeWith } from "../testing/testSupport";
import { dragRecord } from "../testing/dragRecord";
import { CHANGED_AT_EACH_INPUT, reactionsReached } from "../testing/reactionsReached";

// A (a0) holds B (a0) and C (a1); B holds D; E stands at the top after A.
const [A, B, C, D, E] = ["a", "b", "c", "d", "e"].map(id);

function outline(): RootStore {
  const store = storeWith([
    { id: A, position: "a0" },
    { id: C, parent_id: A, position: "a1" },
    { id: B, parent_id: A, position: "a0" },
    { id: D, parent_id: B, position: "a0" },
    { id: E, position: "a1" },
  ]);
  store.file.setCurrentFile("/doc.vrl");
  return store;
}

const drag = dragRecord;

function states(store: RootStore): Record<string, RowState> {
  const result: Record<string, RowState> = {};
  for (const column of store.columns.allColumns) {
    for (const entry of column.columnItems) result[entry.item.id.slice(0, 1)] = entry.state;
  }
  return result;
}

describe("columns", () => {
  it("derives one column per path entry after the root", () => {
    const store = outline();
    expect(store.columns.allColumns.map((column) => column.columnId)).toEqual(["root"]);
    store.ui.openFolder(D);
    expect(store.columns.allColumns.map((column) => column.columnId)).toEqual(["root", A, B, D]);
    expect(store.columns.allColumns[1].columnItems.map((entry) => entry.item.id)).toEqual([B, C]);
    expect(store.columns.rootColumn.parentItem).toBeUndefined();
    expect(store.columns.allColumns[1].parentItem?.id).toBe(A);
  });

  it.each([
    ["a top-level item", E, "root"],
    ["an item in an open column", C, A],
    ["an item whose column is not displayed", D, undefined],
    ["an unknown item", id("x"), undefined],
  ])("finds the column of %s", (_name, itemId, columnId) => {
    const store = outline();
    store.ui.openFolder(A);
    expect(store.columns.getColumnByChildId(itemId)?.columnId).toBe(columnId);
  });

  it.each([
    ["first of a list", "getFirstItemFromList", [C, B], B],
    ["last of a list", "getLastItemFromList", [B, C], C],
    ["none in the column", "getFirstItemFromList", [D, E], undefined],
    ["previous of the first", "getPreviousItemFromList", [B], undefined],
    ["previous", "getPreviousItemFromList", [C], B],
    ["next", "getNextItemFromList", [B], C],
    ["next of the last", "getNextItemFromList", [C, B], undefined],
  ] as const)("answers %s", (_name, operation, ids, expected) => {
    const store = outline();
    store.ui.openFolder(A);
    const column = store.columns.getColumnById(A);
    expect(column?.[operation]([...ids])?.item.id).toBe(expected);
  });

  it("finds neighbours and ends without an observer", () => {
    const store = outline();
    store.ui.openFolder(A);
    const column = store.columns.getColumnById(A);
    const first = column?.getFirstItem();
    expect(first?.getNextItem()?.item.id).toBe(C);
    expect(first?.getPreviousItem()).toBeUndefined();
    expect(column?.getLastItem()?.getNextItem()).toBeUndefined();
    expect(column?.getParentColumn()?.columnId).toBe("root");
    expect(store.columns.rootColumn.getParentColumn()).toBeUndefined();
    expect(store.columns.getColumnItemByItemId(C)?.column.columnId).toBe(A);
  });

  it("keeps its entries while observed and makes new ones after a change", () => {
    const store = outline();
    const seen: unknown[] = [];
    const dispose = autorun(() => seen.push(store.columns.rootColumn.columnItems));
    expect(store.columns.rootColumn.columnItems).toBe(seen[0]);
    recorded(store, () => store.pool.getItemById(E)?.updateText("changed"));
    expect(seen).toHaveLength(1);
    recorded(store, () => store.pool.getItemById(E)?.updatePosition("Zz"));
    expect(seen).toHaveLength(2);
    dispose();
  });

  // Each case: the change to the root column, which holds A and E, and for each row after it
  // whether it kept its entry from before.
  it.each<[string, (store: RootStore) => void, Record<string, boolean>]>([
    [
      "a row added",
      (s) => void s.pool.addItem({ id: id("f"), position: "a2" }),
      { a: true, e: true, f: false },
    ],
    ["a row moved out", (s) => s.pool.getItemById(E)?.updateField("parent_id", A), { a: true }],
    [
      "a row moved out and back",
      (s) => {
        s.pool.getItemById(E)?.updateField("parent_id", A);
        void s.columns.rootColumn.columnItems;
        s.pool.getItemById(E)?.updateField("parent_id", "root");
      },
      { a: true, e: false },
    ],
    [
      "one row moved out as another comes in",
      (s) => {
        s.pool.getItemById(E)?.updateField("parent_id", A);
        s.pool.getItemById(B)?.updateField("parent_id", "root");
      },
      { a: true, b: false },
    ],
  ])("keeps the entries of the rows that stay after %s", (_name, change, kept) => {
    const store = outline();
    const dispose = autorun(() => void store.columns.rootColumn.columnItems);
    const before = new Map(
      store.columns.rootColumn.columnItems.map((entry) => [entry.item, entry]),
    );
    recorded(store, () => change(store));
    const after = store.columns.rootColumn.columnItems;
    expect(
      Object.fromEntries(
        after.map((entry) => [entry.item.id.slice(0, 1), before.get(entry.item) === entry]),
      ),
    ).toEqual(kept);
    dispose();
  });

  it("is disabled during a drag of its item, not while the item is merely selected", () => {
    const store = outline();
    store.ui.openFolder(A);
    store.ui.selectedItem(A);
    const column = store.columns.getColumnById(A);
    expect(column?.disabled).toBe(false);
    store.ui.setDragging(drag("start", [A]));
    store.ui.setDragging(drag("drag", [A]));
    expect(column?.disabled).toBe(true);
  });
});

describe("row states", () => {
  it.each<[string, (store: RootStore) => void, Record<string, RowState>]>([
    ["nothing set", () => undefined, { a: "path", b: "path", c: "none", d: "none", e: "none" }],
    [
      "a selection on the path",
      (store) => store.ui.selectedItem(B),
      { a: "path", b: "selected", c: "none", d: "none", e: "none" },
    ],
    [
      "editing C with B selected",
      (store) => {
        store.ui.selectedItem(B);
        store.ui.editingItemId = C;
      },
      {
        a: "can-editing-and-path",
        b: "can-editing-and-path",
        c: "editing",
        d: "can-editing",
        e: "can-editing",
      },
    ],
    [
      "a context menu over the selection, on Copy",
      (store) => {
        store.ui.selectedItem(D);
        store.ui.addItemToSelection(D);
        store.ui.updateContextMenu({ isOpen: true, columnId: B, itemId: D, x: 1, y: 1 });
        store.ui.updateContextHover("context-selection");
      },
      { a: "none", b: "none", c: "none", d: "context-selection", e: "none" },
    ],
    [
      "a context menu pointing at one row",
      (store) => {
        store.ui.updateContextMenu({ isOpen: true, columnId: A, itemId: C, x: 1, y: 1 });
        store.ui.updateContextHover("context-selection-mouseposition", C);
      },
      { a: "none", b: "none", c: "context-selection", d: "none", e: "none" },
    ],
    [
      "a context menu inserting after a row",
      (store) => {
        store.ui.updateContextMenu({ isOpen: true, columnId: A, itemId: C, x: 1, y: 1 });
        store.ui.updateContextHover("context-indicator-after", E);
      },
      { a: "none", b: "none", c: "none", d: "none", e: "context-indicator-after" },
    ],
    [
      "dragging D in E",
      (store) => {
        store.ui.selectedItem(D);
        store.ui.setDragging(drag("start", [D]));
        store.ui.setDragging(drag("drag", [D]));
        store.ui.setHoveredItemId(E, "in");
      },
      { a: "dragging", b: "dragging", c: "dragging", d: "picking", e: "dragover-in" },
    ],
    [
      "dragging D before C",
      (store) => {
        store.ui.selectedItem(D);
        store.ui.setDragging(drag("start", [D]));
        store.ui.setDragging(drag("drag", [D]));
        store.ui.setHoveredItemId(C, "before");
      },
      { a: "dragging", b: "dragging", c: "dragover-before", d: "picking", e: "dragging" },
    ],
    [
      "dragging D in its ancestor A",
      (store) => {
        store.ui.selectedItem(D);
        store.ui.setDragging(drag("start", [D]));
        store.ui.setDragging(drag("drag", [D]));
        store.ui.setHoveredItemId(A, "in");
      },
      { a: "dragging", b: "dragging", c: "dragging", d: "picking", e: "dragging" },
    ],
    [
      "a drag that has not moved",
      (store) => {
        store.ui.selectedItem(D);
        store.ui.setDragging(drag("start", [D]));
        store.ui.setHoveredItemId(E, "after");
      },
      { a: "path", b: "path", c: "none", d: "selected", e: "none" },
    ],
  ])("with %s", (_name, arrange, expected) => {
    const store = outline();
    store.ui.openFolder(B);
    arrange(store);
    expect(states(store)).toEqual(expected);
  });

  it("follows the interface while observed", () => {
    const store = outline();
    const entry = store.columns.rootColumn.getFirstItem();
    const seen: RowState[] = [];
    const dispose = autorun(() => seen.push(entry?.state ?? "none"));
    store.ui.selectedItem(A);
    store.ui.openFolder(A);
    store.ui.selectedItem(E);
    dispose();
    expect(seen).toEqual(["none", "selected", "path"]);
  });

  it("reads hasChildren of its item", () => {
    const store = outline();
    const [a, e] = store.columns.rootColumn.columnItems;
    expect([a.hasChildren, e.hasChildren]).toEqual([true, false]);
    store.transactions.transaction(
      () => store.pool.addItem({ id: id("f"), parent_id: E, position: "a0" }),
      Triggers.testAct,
      "test",
    );
    expect(e.hasChildren).toBe(true);
  });
});

describe("a row's state", () => {
  const rows = [..."fghijklmnopq"].map((name) => id(name));
  const flat = () => {
    const store = storeWith(rows.map((rowId, at) => ({ id: rowId, position: `a${at}` })));
    store.file.setCurrentFile("/doc.vrl");
    return store;
  };
  const pickedUp = (store: RootStore, hovered: string) => {
    store.ui.selectedItem(rows[0]);
    store.ui.setDragging(drag("start", [rows[0]]));
    store.ui.setDragging(drag("drag", [rows[0]]));
    store.ui.setHoveredItemId(hovered, "before");
  };
  type Case = [string, (store: RootStore) => void, (store: RootStore) => void, number];
  const cases: Case[] = [
    // The interaction context turns from "none" to "selection", which no row's state reads.
    ["selecting the first row", () => undefined, (s) => s.ui.selectedItem(rows[1]), 1],
    // The rows nothing marks turn from "none" to "can-editing" and back without being derived.
    [
      "starting to edit",
      (s) => s.ui.selectedItem(rows[1]),
      (s) => s.ui.setEditingItemId(rows[1]),
      1,
    ],
    [
      "ending the editing",
      (s) => s.ui.setEditingItemId(rows[1]),
      (s) => s.ui.setEditingItemId(null),
      1,
    ],
    [
      "selecting another row",
      (s) => s.ui.selectedItem(rows[1]),
      (s) => s.ui.selectedItem(rows[2]),
      2,
    ],
    [
      "adding a row to the selection",
      (s) => s.ui.selectedItem(rows[1]),
      (s) => s.ui.addItemToSelection(rows[2]),
      1,
    ],
    ["opening another path", (s) => s.ui.openFolder(rows[1]), (s) => s.ui.openFolder(rows[2]), 2],
    [
      "editing another row",
      (s) => s.ui.setEditingItemId(rows[1]),
      (s) => s.ui.setEditingItemId(rows[2]),
      2,
    ],
    ["hovering another row in a drag", (s) => pickedUp(s, rows[3]), (s) => pickedUp(s, rows[4]), 2],
  ];

  // A change that re-derived every row's state would cost a column of many thousand rows a pass
  // over all of them at each click or key.
  it.each(cases)(
    "is derived again, on %s, for the rows it concerns only",
    (_, arrange, change, count) => {
      const store = flat();
      const entries = store.columns.allColumns[0].columnItems;
      const shown = entries.map((entry) => autorun(() => void entry.state));
      store.transactions.transaction(() => arrange(store), Triggers.testArrange, "test");
      const derived = vi.spyOn(
        ColumnItem.prototype as unknown as { deriveState(): RowState },
        "deriveState",
      );
      store.transactions.transaction(() => change(store), Triggers.testAct, "test");
      expect(derived).toHaveBeenCalledTimes(count);
      shown.forEach((stop) => stop());
    },
  );
});

describe("what a press, a key or a change of context reaches", () => {
  const rows = [..."fghijklmnopq"].map((name) => id(name));
  // Each value changes at a click or a key: a row that listened to it, however indirectly, would
  // be checked again at each, which on a column of many thousand rows is a pass over all of them.
  it.each(CHANGED_AT_EACH_INPUT)("does not reach every row when %s changes", (value) => {
    const store = storeWith(rows.map((rowId, at) => ({ id: rowId, position: `a${at}` })));
    store.file.setCurrentFile("/doc.vrl");
    const entries = store.columns.allColumns[0].columnItems;
    const shown = entries.map((entry) => autorun(() => void entry.markedState));
    const autoruns = (name: string) => name.startsWith("Autorun");
    expect(reactionsReached(store, value, autoruns)).toBeLessThan(rows.length / 2);
    shown.forEach((stop) => stop());
  });
});
