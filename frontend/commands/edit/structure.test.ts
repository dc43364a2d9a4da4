import { describe, expect, it, vi } from "vitest";
import { Triggers } from "../../shared/triggers";
import {
  childTexts,
  documentWith,
  id,
  item,
  named,
  run,
  select,
  selectedTexts,
} from "../../testing/outline";
import { DeleteCommand } from "./DeleteCommand";
import { DuplicateSelectionCommand } from "./DuplicateSelectionCommand";

function outline() {
  return documentWith([
    named("a", "a0"),
    named("f", "a1"),
    named("b", "a2"),
    { ...named("x", "a3", "f"), finished: true, finishedAt: new Date(7) },
    named("y", "a7", "f"),
    named("z", "a5", "x"),
  ]);
}

describe("delete", () => {
  it("trashes a folder only: its children keep their parent and flags", () => {
    vi.useFakeTimers({ now: new Date("2025-03-07T18:40:00Z") });
    const store = outline();
    select(store, "f");
    run(store, new DeleteCommand(Triggers.DeleteWithKeyboard));
    vi.useRealTimers();
    expect(childTexts(store)).toEqual(["a", "b"]);
    expect(item(store, "f").plainRecord()).toMatchObject({
      parent_id: "trash",
      trashed: true,
      trashedAt: new Date("2025-03-07T18:40:00Z"),
    });
    expect(childTexts(store, "f")).toEqual(["x", "y"]);
    expect(item(store, "x").finished).toBe(true);
    store.transactions.undo();
    expect(childTexts(store)).toEqual(["a", "f", "b"]);
    expect(item(store, "f").trashed).toBe(false);
  });

  it.each<[string, string[], string[], string[]]>([
    ["the item above the first deleted one is selected and opened", ["b", "f"], ["a"], ["a"]],
    ["nothing above: nothing selected", ["a"], [], []],
  ])("%s", (_name, selection, selected, path) => {
    const store = outline();
    select(store, ...selection);
    run(store, new DeleteCommand(Triggers.DeleteWithKeyboard));
    expect(selectedTexts(store)).toEqual(selected);
    expect(store.ui.path.map((entry) => store.pool.getItemById(entry)?.text)).toEqual(path);
  });

  it("drops a deleted item from the open path", () => {
    const store = outline();
    select(store, "x");
    run(store, new DeleteCommand(Triggers.DeleteWithKeyboard));
    expect(store.ui.path.slice()).toEqual([id("f")]);
    expect(selectedTexts(store)).toEqual([]);
  });
});

describe("duplicate", () => {
  it("copies each selected item with its subtree right after the last selected one", () => {
    const store = outline();
    select(store, "f", "a");
    run(store, new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard));
    expect(childTexts(store)).toEqual(["a", "f", "a", "f", "b"]);
    const [copyOfA, copyOfF] = store.pool.getItemsByParentId("root").slice(2, 4);
    expect([copyOfA.position, copyOfF.position]).toEqual(["a1G", "a1V"]);
    const children = store.pool.getItemsByParentId(copyOfF.id);
    expect(children.map((child) => [child.text, child.position, child.finished])).toEqual([
      ["x", "a0", true],
      ["y", "a1", false],
    ]);
    expect(children[0].finishedAt).toEqual(new Date(7));
    expect(
      store.pool.getItemsByParentId(children[0].id).map((child) => [child.text, child.position]),
    ).toEqual([["z", "a0"]]);
    expect(selectedTexts(store)).toEqual(["f", "a"]);
    expect(store.transactions.undoStack).toHaveLength(1);
    store.transactions.undo();
    expect(store.pool.items).toHaveLength(6);
  });

  it("copies the stored text while the item is edited", () => {
    const store = outline();
    select(store, "b");
    store.ui.setEditingItemId(id("b"));
    run(store, new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard));
    expect(childTexts(store)).toEqual(["a", "f", "b", "b"]);
  });

  it("copies each item of a cyclic document once", () => {
    const store = documentWith([named("a", "a0"), named("b", "a0", "a")]);
    store.transactions.transaction(
      () =>
        store.pool.addItem({ id: id("a"), text: "a again", parent_id: id("b"), position: "a0" }),
      Triggers.testArrange,
      "test",
    );
    select(store, "a");
    run(store, new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard));
    expect(store.pool.items).toHaveLength(3 + 2);
  });
});
