import { describe, expect, it, vi } from "vitest";
import { CancelDragCommand } from "../drag/CancelDragCommand";
import { Triggers } from "../../shared/triggers";
import { editingEvents } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";
import { id, storeWith } from "../../testing/testSupport";
import { AddToSelectionCommand } from "./AddToSelectionCommand";
import { ChangeEditCaretCommand } from "./ChangeEditCaretCommand";
import { ExtendSelectionToItemCommand } from "./ExtendSelectionToItemCommand";
import { SelectItemCommand } from "./SelectItemCommand";
import { dragRecord } from "../../testing/dragRecord";

// At the top A, B, C, D; A holds E and F.
const [A, B, C, D, E, F] = ["a", "b", "c", "d", "e", "f"].map(id);

function outline(): RootStore {
  const store = storeWith([
    { id: A, position: "a0" },
    { id: B, position: "a1" },
    { id: C, position: "a2" },
    { id: D, position: "a3" },
    { id: E, parent_id: A, position: "a0" },
    { id: F, parent_id: A, position: "a1" },
  ]);
  store.file.setCurrentFile("/doc.vrl");
  return store;
}

const select = (itemId: string) => new SelectItemCommand(Triggers.SelectWithLeftClick, { itemId });
const add = (itemId: string) =>
  new AddToSelectionCommand(Triggers.AddToSelectionWithMouse, { itemId });
const extend = (itemId: string) =>
  new ExtendSelectionToItemCommand(Triggers.ExtendSelectionWithMouse, { itemId });

describe("selection by pointer", () => {
  it.each<[string, string[], string[], () => SelectItemCommand, string[], string[]]>([
    ["a click selects one and opens it", [B, C], [], () => select(E), [E], [A, E]],
    ["an add to nothing selects and opens", [], [], () => add(C), [C], [C]],
    ["an add appends in the anchor's column", [B], [B], () => add(D), [B, D], [B]],
    ["an add of a selected item changes nothing", [B, D], [B], () => add(D), [B, D], [B]],
    ["an add from another column changes nothing", [B], [A], () => add(E), [B], [A]],
    ["a range from nothing selects and opens", [], [], () => extend(C), [C], [C]],
    ["a range downward", [B], [B], () => extend(D), [B, C, D], [B]],
    ["a range upward keeps the anchor first", [C, D], [C], () => extend(A), [C, A, B], [C]],
    ["a range onto the anchor leaves it alone", [C, D], [C], () => extend(C), [C], [C]],
    ["a range into another column changes nothing", [B], [A], () => extend(F), [B], [A]],
  ])("%s", (_name, selection, path, command, expectedSelection, expectedPath) => {
    const store = outline();
    store.ui.selection.replace(selection);
    store.ui.path.replace(path);
    store.commands.executeCommand(command());
    expect(store.ui.selection.slice()).toEqual(expectedSelection);
    expect(store.ui.path.slice()).toEqual(expectedPath);
  });

  it.each([
    ["a click", () => select(B)],
    ["an add", () => add(B)],
    ["a range", () => extend(B)],
  ])("%s does nothing while editing, and leaves no undo step", (_name, command) => {
    const store = outline();
    store.ui.setEditingItemId(A);
    store.commands.executeCommand(command());
    expect(store.ui.selection.slice()).toEqual([A]);
    store.ui.setEditingItemId(null);
    store.commands.executeCommand(command());
    expect(store.transactions.undoStack.length).toBe(0);
  });
});

describe("ChangeEditCaretCommand", () => {
  it("moves editing to the pressed item and tells its editor to keep the caret", () => {
    const store = outline();
    store.ui.setEditingItemId(B);
    const started = vi.fn();
    const off = editingEvents.on("startEditing", started);
    try {
      store.commands.executeCommand(
        new ChangeEditCaretCommand(Triggers.ChangeEditCaretWithMouse, { itemId: E }),
      );
    } finally {
      off();
    }
    expect([store.ui.editingItemId, store.ui.selection.slice(), store.ui.path.slice()]).toEqual([
      E,
      [E],
      [A, E],
    ]);
    expect(started).toHaveBeenCalledWith({ itemId: E, trigger: "CHANGE_ITEM_CARET" });
  });

  it("runs only while editing", () => {
    const store = outline();
    store.ui.selectedItem(B);
    const command = new ChangeEditCaretCommand(Triggers.ChangeEditCaretWithMouse, { itemId: E });
    expect(command.canExecute(store)).toBe(false);
  });
});

describe("CancelDragCommand", () => {
  const record = dragRecord("start", [B]);

  it.each<[string, (store: RootStore) => void, boolean]>([
    ["a running drag", (s) => s.ui.setDragging({ ...record, status: "drag" }), true],
    ["a press that never moved", () => undefined, true],
    [
      "a drag under an open context menu",
      (s) => {
        s.ui.setDragging({ ...record, status: "drag" });
        s.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: null, x: 0, y: 0 });
      },
      false,
    ],
  ])("ends %s: %s", (_name, arrange, ends) => {
    const store = outline();
    store.ui.selectedItem(B);
    store.ui.setDragging({ ...record, status: "start" });
    arrange(store);
    store.commands.executeCommand(new CancelDragCommand(Triggers.CancelDragWithMouseUp));
    expect(store.ui.dragging === null).toBe(ends);
    if (ends) expect(store.ui.draggingParents.length).toBe(0);
  });
});
