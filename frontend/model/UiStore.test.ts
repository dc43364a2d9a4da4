import { describe, expect, it } from "vitest";
import { Triggers } from "../shared/triggers";
import type { Item } from "./Item";
import type { RootStore } from "../app/RootStore";
import { id, storeWith } from "../testing/testSupport";
import type { InteractionContext } from "./UiStore";
import { dragRecord } from "../testing/dragRecord";

// A holds B, B holds C; D stands at the top.
const [A, B, C, D] = ["a", "b", "c", "d"].map(id);

function outline(currentFile: string | null = "/doc.vrl"): RootStore {
  const store = storeWith([
    { id: A, position: "a0" },
    { id: B, parent_id: A, position: "a0" },
    { id: C, parent_id: B, position: "a0" },
    { id: D, position: "a1" },
  ]);
  if (currentFile !== null) store.file.setCurrentFile(currentFile);
  return store;
}

const drag = dragRecord;

function startDrag(store: RootStore, selection: string[]) {
  store.ui.selection.replace(selection);
  store.ui.setDragging(drag("start", selection));
  store.ui.setDragging(drag("drag", selection));
}

describe("interaction context", () => {
  const menu = { isOpen: true, columnId: null, itemId: null, x: 0, y: 0 };
  it.each<[string, string | null, (store: RootStore) => void, InteractionContext]>([
    ["nothing", "/doc.vrl", () => undefined, "none"],
    ["no document, whatever else", null, (s) => s.ui.updateContextMenu(menu), "dialog"],
    ["an empty document path", "", (s) => s.ui.selectedItem(A), "dialog"],
    ["a selection", "/doc.vrl", (s) => s.ui.selectedItem(A), "selection"],
    ["an edit", "/doc.vrl", (s) => s.ui.setEditingItemId(A), "edition"],
    ["an empty editing id", "/doc.vrl", (s) => s.ui.setEditingItemId(""), "none"],
    [
      "a context menu over an edit",
      "/doc.vrl",
      (s) => {
        s.ui.setEditingItemId(A);
        s.ui.updateContextMenu(menu);
      },
      "contextmenu",
    ],
    [
      "a closed context menu over an edit",
      "/doc.vrl",
      (s) => {
        s.ui.setEditingItemId(A);
        s.ui.updateContextMenu(menu);
        s.ui.closeContextMenu();
      },
      "edition",
    ],
    [
      "a context menu over the print dialog",
      "/doc.vrl",
      (s) => {
        s.ui.setPrintDialog({ isOpen: true, firstLevelItemIds: [A] });
        s.ui.updateContextMenu(menu);
      },
      "contextmenu",
    ],
    ["the print dialog", "/doc.vrl", (s) => s.ui.setPrintDialog({ isOpen: true }), "dialog"],
    ["the files dialog", "/doc.vrl", (s) => s.ui.setCommandMenu({ isOpen: true }), "dialog"],
    [
      "the print dialog over a drag",
      "/doc.vrl",
      (s) => {
        startDrag(s, [A]);
        s.ui.setPrintDialog({ isOpen: true });
      },
      "dialog",
    ],
    [
      "a drag over an edit",
      "/doc.vrl",
      (s) => {
        s.ui.setEditingItemId(A);
        startDrag(s, [A]);
      },
      "drag",
    ],
    [
      "a drag that has not moved yet",
      "/doc.vrl",
      (s) => {
        s.ui.selectedItem(A);
        s.ui.setDragging(drag("start", [A]));
      },
      "selection",
    ],
  ])("with %s is the context %j", (_name, file, arrange, expected) => {
    const store = outline(file);
    arrange(store);
    expect(store.ui.context).toBe(expected);
  });
});

describe("maxDisplayedColumns", () => {
  it.each([
    [0, 0],
    [349.99, 0],
    [350, 1],
    [1049.99, 2],
    [1050, 3],
    [1399, 3],
    [1400, 4],
    [-20, 0],
  ])("for a width of %d is %d", (width, expected) => {
    const store = outline();
    store.ui.setContainerSize(width, 600);
    expect(store.ui.maxDisplayedColumns).toBe(expected);
  });
});

describe("selection and path", () => {
  it.each([
    ["a top-level item", A, [A]],
    ["a grandchild", C, [A, B, C]],
    ["an unknown id", id("x"), []],
  ])("openFolder of %s sets the path", (_name, itemId, expected) => {
    const store = outline();
    store.ui.path.replace([D]);
    store.ui.openFolder(itemId);
    expect(store.ui.path.slice()).toEqual(expected);
  });

  it("selects the editing item, and keeps the selection when editing ends", () => {
    const store = outline();
    store.ui.selection.replace([A, D]);
    store.ui.setEditingItemId(D);
    expect(store.ui.selection.slice()).toEqual([D]);
    store.ui.setEditingItemId(null);
    expect(store.ui.selection.slice()).toEqual([D]);
    expect(store.ui.editingItemId).toBeNull();
  });

  it.each([
    ["a sibling of the anchor", [A], D, [A, D]],
    ["the anchor again", [A], A, [A]],
    ["an item of another column", [A], B, [A]],
    ["anything to an empty selection", [], A, []],
    ["anything to an anchor that names no item", [id("x")], A, [id("x")]],
    ["anything when the anchor's column is not displayed", [B], id("y"), [B]],
  ])("addItemToSelection of %s", (_name, selection, added, expected) => {
    const store = outline();
    store.ui.selection.replace(selection);
    store.ui.addItemToSelection(added);
    expect(store.ui.selection.slice()).toEqual(expected);
  });

  it("adds several in the order given", () => {
    const store = storeWith([
      { id: A, position: "a0" },
      { id: B, position: "a1" },
      { id: C, position: "a2" },
    ]);
    store.ui.selectedItem(B);
    store.ui.addItemsToSelection([C, A]);
    expect(store.ui.selection.slice()).toEqual([B, C, A]);
  });
});

describe("dragging", () => {
  it("fills the ancestors of the anchor when a drag begins, and empties them at the drop", () => {
    const store = outline();
    startDrag(store, [C]);
    expect(store.ui.draggingParents.slice()).toEqual([B, A, "root"]);
    store.ui.setDragging(null);
    expect(store.ui.draggingParents.slice()).toEqual([]);
  });

  it("leaves the ancestors untouched when a drag ends before it moved", () => {
    const store = outline();
    store.ui.draggingParents.replace(["kept"]);
    store.ui.selectedItem(C);
    store.ui.setDragging(drag("start", [C]));
    store.ui.setDragging(null);
    expect(store.ui.draggingParents.slice()).toEqual(["kept"]);
  });

  it("empties the ancestors when a running drag is replaced by a new press", () => {
    const store = outline();
    startDrag(store, [C]);
    store.ui.setDragging(drag("start", [C]));
    expect(store.ui.draggingParents.slice()).toEqual([]);
  });

  it.each([
    ["in an ancestor", A, "in", false],
    ["after an ancestor", A, "after", true],
    ["before an ancestor", A, "before", true],
    ["on a selected item", C, "after", false],
    ["in another item", D, "in", true],
    ["with nothing hovered", null, "in", false],
  ] as const)("a drop of a grandchild %s is allowed: %s", (_name, hovered, kind, expected) => {
    const store = outline();
    startDrag(store, [C]);
    store.ui.setHoveredItemId(hovered, kind);
    expect(store.ui.isValidDrop()).toBe(expected);
  });

  it("refuses every drop while nothing is dragged", () => {
    const store = outline();
    store.ui.selectedItem(C);
    store.ui.setHoveredItemId(D, "in");
    expect(store.ui.isValidDrop()).toBe(false);
  });
});

describe("walks over a broken tree", () => {
  // a and b name each other as parents; r1 and r2 share one id, r2 under s, s under r1.
  function brokenTree(): RootStore {
    const [cycleA, cycleB, repeated, middle] = ["ca", "cb", "r", "s"].map(id);
    const store = storeWith([
      { id: cycleA, parent_id: cycleB, position: "a0" },
      { id: cycleB, parent_id: cycleA, position: "a0" },
      { id: repeated, position: "a0", text: "r1" },
      { id: middle, parent_id: repeated, position: "a0" },
      { id: repeated, parent_id: middle, position: "a0", text: "r2", finished: true },
    ]);
    store.file.setCurrentFile("/doc.vrl");
    return store;
  }

  it("ends every walk", () => {
    const store = brokenTree();
    const [cycleA, repeated, middle] = [id("ca"), id("r"), id("s")];
    const pool = store.pool;
    expect((pool.getItemById(cycleA) as Item).progression).toBe(0);
    expect((pool.getItemById(repeated) as Item).progression).toBe(0);
    const secondRepeated = pool.items.find((item) => item.text === "r2") as Item;
    // Inside the loop, values follow the walk that entered it first: from r1, r2 lists s, which is
    // already on that walk and counts as the unfinished task it is.
    expect(secondRepeated.progression).toBe(0);
    store.ui.openFolder(cycleA);
    expect(store.ui.path.slice()).toEqual([id("cb"), cycleA]);
    store.ui.openFolder(middle);
    expect(store.ui.path.slice()).toEqual([repeated, middle]);
    startDrag(store, [cycleA]);
    expect(store.ui.draggingParents.slice()).toEqual([id("cb"), cycleA]);
    store.ui.setHoveredItemId(id("cb"), "in");
    expect(store.ui.isValidDrop()).toBe(false);
    store.ui.setHoveredItemId(repeated, "in");
    expect(store.ui.isValidDrop()).toBe(true);
  });

  it("ends the walks again after the tree changes", () => {
    const store = brokenTree();
    const repeated = store.pool.getItemById(id("r")) as Item;
    expect(repeated.progression).toBe(0);
    store.transactions.transaction(
      () => store.pool.getItemById(id("s"))?.toggleFinished(),
      Triggers.testAct,
      "test",
    );
    expect(repeated.progression).toBe(1);
  });
});
