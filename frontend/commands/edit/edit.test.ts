import { runInAction } from "mobx";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { editingEvents, type EditingEvents } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";
import type { FixtureRecord } from "../../testing/testSupport";
import { OpenPrintDialogCommand } from "../print/OpenPrintDialogCommand";
import { ChangeFinishedCommand } from "../status/ChangeFinishedCommand";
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
import { ChangeTextCommand } from "./ChangeTextCommand";
import { CreateChildItemCommand } from "./CreateChildItemCommand";
import { CreateItemCommand } from "./CreateItemCommand";
import { EditNextItemCommand } from "./EditNextItemCommand";
import { EditPreviousItemCommand } from "./EditPreviousItemCommand";
import { EnterEditCommand } from "./EnterEditCommand";
import { ExitEditCommand } from "./ExitEditCommand";

type Event = [keyof EditingEvents, unknown, string | null];
let events: Event[] = [];
let stopListening: Array<() => void> = [];

function listen(store: RootStore) {
  for (const name of ["startEditing", "endEditing"] as const) {
    stopListening.push(
      editingEvents.on(name, (payload) => events.push([name, payload, store.ui.editingItemId])),
    );
  }
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2025-03-07T18:40:00Z") });
  events = [];
});
afterEach(() => {
  for (const stop of stopListening) stop();
  stopListening = [];
  vi.useRealTimers();
});

function setEditing(store: RootStore, name: string | null) {
  runInAction(() => store.ui.setEditingItemId(name === null ? null : id(name)));
}

const newItems = (store: RootStore, before: Set<string>) =>
  store.pool.items.filter((entry) => !before.has(entry.id));

describe("creating items", () => {
  it.each<[string, FixtureRecord[], "below" | "child", string, string, string]>([
    ["after the last item", [named("a", "a1"), named("b", "a2")], "below", "b", "root", "a3"],
    ["between two items", [named("a", "a0"), named("b", "a1")], "below", "a", "root", "a0V"],
    ["in a folder", [named("f", "a0"), named("x", "a5", "f")], "below", "x", "f", "a6"],
    ["the first child of an empty parent", [named("f", "a0")], "child", "f", "f", "a0"],
    [
      "the last child of a folder",
      [named("f", "a0"), named("x", "a0", "f")],
      "child",
      "f",
      "f",
      "a1",
    ],
  ])("%s", (_name, records, kind, selected, parent, position) => {
    const store = documentWith(records);
    select(store, selected);
    const before = new Set(store.pool.items.map((entry) => entry.id));
    const command =
      kind === "below"
        ? new CreateItemCommand(Triggers.CreateItemWithKeyboard, {})
        : new CreateChildItemCommand(Triggers.CreateChildWithKeyboard, {});
    run(store, command);
    const [created] = newItems(store, before);
    expect(created.plainRecord()).toMatchObject({
      text: "",
      parent_id: parent === "root" ? "root" : id(parent),
      position,
      finished: false,
      trashed: false,
    });
    expect(created.id).toMatch(/^[a-z][a-z0-9]{23}$/);
  });

  it("logs its parameters", () => {
    const store = documentWith([named("a", "a0")]);
    select(store, "a");
    run(store, new CreateItemCommand(Triggers.CreateItemWithMenu, { afterItemId: id("a") }));
    expect(console.log).toHaveBeenCalledWith("CreateItemCommand", { afterItemId: id("a") });
  });

  it("selects, opens and edits the new item only on the next tick, outside its undo entry", () => {
    const store = documentWith([named("a", "a0"), named("b", "a1")]);
    listen(store);
    select(store, "a");
    run(store, new CreateItemCommand(Triggers.CreateItemWithKeyboard, {}));
    const created = store.pool.items.at(-1)!;
    expect(selectedTexts(store)).toEqual(["a"]);
    expect(store.ui.editingItemId).toBeNull();
    expect(events).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(store.ui.selection.slice()).toEqual([created.id]);
    expect(store.ui.path.slice()).toEqual([created.id]);
    expect(store.ui.editingItemId).toBe(created.id);
    expect(events).toEqual([
      ["startEditing", { itemId: created.id, trigger: "ENTER_NEW_ITEM" }, created.id],
    ]);
    const [entry] = store.transactions.undoStack;
    expect(entry.operations.map((op) => op.type)).toEqual(["add"]);
    expect(entry.selection).toEqual([id("a")]);
    expect(entry.path).toEqual([id("a")]);
  });

  it("starts no editing when the new item is gone by the next tick", () => {
    const store = documentWith([named("a", "a0")]);
    listen(store);
    select(store, "a");
    run(store, new CreateChildItemCommand(Triggers.CreateChildWithKeyboard, {}));
    store.transactions.undo();
    vi.advanceTimersByTime(0);
    expect(store.ui.editingItemId).toBeNull();
    expect(store.ui.context).toBe("selection");
    expect(events).toEqual([]);
  });

  it("gives Enter in the editor two undo entries: the new item, then the committed text", () => {
    const store = documentWith([named("a", "a0")]);
    select(store, "a");
    setEditing(store, "a");
    run(
      store,
      new CreateItemCommand(Triggers.CreateItemFromEditWithKeyboard, { afterItemId: id("a") }),
    );
    vi.advanceTimersByTime(0);
    // The old editor loses the focus to the new one and commits what was typed.
    run(
      store,
      new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId: id("a"), value: "typed" }),
    );
    expect(childTexts(store)).toEqual(["typed", ""]);
    store.transactions.undo();
    expect(childTexts(store)).toEqual(["a", ""]);
    store.transactions.undo();
    expect(childTexts(store)).toEqual(["a"]);
  });

  it("does nothing for Insert with nothing selected, and Ctrl+Enter reports its empty change", () => {
    const store = documentWith([named("a", "a0")]);
    expect(new CreateItemCommand(Triggers.CreateItemWithKeyboard, {}).canExecute(store)).toBe(
      false,
    );
    expect(() =>
      run(store, new CreateChildItemCommand(Triggers.CreateChildWithKeyboard, {})),
    ).toThrow("No operations to commit, trigger: CreateChildWithKeyboard");
    expect(store.pool.items).toHaveLength(1);
  });

  it("creates the first item of an empty document from the empty-column button", () => {
    const store = documentWith([]);
    run(store, new CreateChildItemCommand(Triggers.CreateItemWithColumnMenu, { parentId: "root" }));
    expect(store.pool.items.map((entry) => entry.position)).toEqual(["a0"]);
  });

  it.each([
    ["an item that is not open", "f", ["x", "y", ""]],
    ["an open item", "f", ["x", "y", ""]],
  ])("creates a child from the context menu on %s", (name, parent, expected) => {
    const store = documentWith([
      named("f", "a0"),
      named("g", "a1"),
      named("x", "a0", "f"),
      named("y", "a1", "f"),
    ]);
    select(store, name === "an open item" ? "f" : "g");
    run(
      store,
      new CreateChildItemCommand(Triggers.CreateItemWithColumnMenu, { parentId: id(parent) }),
    );
    expect(childTexts(store, "f")).toEqual(expected);
    expect(store.pool.items.at(-1)!.position).toBe("a2");
  });

  it("creates no child under an id that names no item", () => {
    const store = documentWith([named("a", "a0")]);
    select(store, "a");
    expect(() =>
      run(
        store,
        new CreateChildItemCommand(Triggers.CreateItemWithColumnMenu, { parentId: id("gone") }),
      ),
    ).toThrow("No operations to commit");
  });
});

describe("changing text and finished flag", () => {
  it.each<[string, string | null, boolean, string, boolean]>([
    ["in edition, the edited item", "a", false, "a", true],
    ["in edition, an item left by the editing", "b", false, "a", true],
    ["with a context menu opened while editing it", "a", true, "a", true],
    ["with a context menu, another item", "b", true, "a", false],
    ["with a context menu and nothing edited", null, true, "a", false],
    ["in selection", null, false, "a", false],
  ])("a commit %s: accepted %j", (_name, editing, menu, target, accepted) => {
    const store = documentWith([named("a", "a0"), named("b", "a1")]);
    select(store, "a");
    setEditing(store, editing);
    if (menu)
      runInAction(() =>
        store.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: id("b"), x: 1, y: 1 }),
      );
    const command = new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, {
      itemId: id(target),
      value: "typed",
    });
    expect(command.canExecute(store)).toBe(accepted);
    run(store, command);
    expect(item(store, target).text).toBe(accepted ? "typed" : target);
  });

  it("stamps and records the same text given again", () => {
    const store = documentWith([named("a", "a0")]);
    setEditing(store, "a");
    vi.setSystemTime(new Date("2025-03-08T10:00:00Z"));
    run(
      store,
      new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId: id("a"), value: "a" }),
    );
    expect(item(store, "a").updatedAt).toEqual(new Date("2025-03-08T10:00:00Z"));
    expect(store.transactions.undoStack).toHaveLength(1);
  });

  it("stamps finishedAt again for a flag the item already has", () => {
    const store = documentWith([{ ...named("a", "a0"), finished: true, finishedAt: new Date(0) }]);
    run(
      store,
      new ChangeFinishedCommand(Triggers.ChangeFinishedWithMouse, { itemId: id("a"), value: true }),
    );
    expect(item(store, "a").finishedAt).toEqual(new Date("2025-03-07T18:40:00Z"));
  });

  it("records nothing for an item that is gone", () => {
    const store = documentWith([named("a", "a0")]);
    expect(() =>
      run(
        store,
        new ChangeFinishedCommand(Triggers.ChangeFinishedWithMouse, {
          itemId: id("z"),
          value: true,
        }),
      ),
    ).toThrow("No operations to commit, trigger: ChangeFinishedWithMouse");
  });
});

describe("entering, moving and leaving the editing", () => {
  it.each<
    [
      string,
      string[],
      { itemId?: string; trigger: "ENTER_SELECTED_ITEM" | "DOUBLE_CLICK" },
      string | null,
    ]
  >([
    ["the anchor, by Enter", ["b", "a"], { trigger: "ENTER_SELECTED_ITEM" }, "b"],
    ["a given item, by a double click", ["a"], { itemId: id("b"), trigger: "DOUBLE_CLICK" }, "b"],
    ["nothing, with nothing selected", [], { trigger: "ENTER_SELECTED_ITEM" }, null],
    [
      "nothing, for an id that names no item",
      [],
      { itemId: id("z"), trigger: "DOUBLE_CLICK" },
      null,
    ],
  ])("Enter edit edits %s", (_name, selection, params, edited) => {
    const store = documentWith([named("a", "a0"), named("b", "a1")]);
    listen(store);
    select(store, ...selection);
    run(store, new EnterEditCommand(Triggers.EnterEditWithKeyboard, params));
    if (edited === null) {
      expect(store.ui.editingItemId).toBeNull();
      expect(store.ui.context).not.toBe("edition");
      expect(events).toEqual([]);
      return;
    }
    expect(store.ui.editingItemId).toBe(id(edited));
    expect(selectedTexts(store)).toEqual([edited]);
    // The event comes first: the editor takes the focus before its item becomes editable.
    expect(events).toEqual([["startEditing", { ...params, itemId: id(edited) }, null]]);
  });

  it.each<[string, typeof EditNextItemCommand, string, string | null, string]>([
    ["down", EditNextItemCommand, "a", "b", "ARROW_DOWN"],
    ["up", EditPreviousItemCommand, "b", "a", "ARROW_UP"],
    ["down from the last item", EditNextItemCommand, "b", null, ""],
    ["up from the first item", EditPreviousItemCommand, "a", null, ""],
    ["down into a folder's next child", EditNextItemCommand, "x", "y", "ARROW_DOWN"],
    [
      "down from a folder's last child, not into the next column",
      EditNextItemCommand,
      "y",
      null,
      "",
    ],
  ])("the caret leaves an item %s", (_name, Command, from, to, trigger) => {
    const store = documentWith([
      named("a", "a0"),
      named("b", "a1"),
      named("x", "a0", "a"),
      named("y", "a1", "a"),
    ]);
    select(store, from);
    setEditing(store, from);
    listen(store);
    run(
      store,
      new Command(Triggers.ChangeEditCaretDownWithKeyboard, { itemId: id(from), caretPosition: 4 }),
    );
    const target = to ?? from;
    expect(store.ui.editingItemId).toBe(id(target));
    if (to === null) {
      expect(events).toEqual([]);
      return;
    }
    expect(store.ui.path.at(-1)).toBe(id(to));
    expect(events).toEqual([
      ["startEditing", { itemId: id(to), trigger, caretPosition: 4 }, id(to)],
    ]);
  });

  it("ends the editing after the editor has committed its text, which is its own undo entry", () => {
    const store = documentWith([named("a", "a0")]);
    select(store, "a");
    setEditing(store, "a");
    listen(store);
    // The editor's answer to "endEditing".
    stopListening.push(
      editingEvents.on("endEditing", ({ itemId }) =>
        run(
          store,
          new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId, value: "typed" }),
        ),
      ),
    );
    run(store, new ExitEditCommand(Triggers.ExitEditWithKeyboard));
    expect(events).toEqual([["endEditing", { itemId: id("a") }, id("a")]]);
    expect(store.ui.editingItemId).toBeNull();
    expect(selectedTexts(store)).toEqual(["typed"]);
    expect(store.transactions.undoStack).toHaveLength(1);
  });
});

describe("opening the print dialog", () => {
  it.each<[string, string[], string | undefined, string[]]>([
    ["with the parent root", ["b"], "root", ["a", "b", "c"]],
    ["with a parent", [], "a", ["x", "y"]],
    ["with the selection, in selection order", ["c", "a"], undefined, ["c", "a"]],
    ["with an empty selection", [], undefined, []],
  ])("%s", (_name, selection, parent, expected) => {
    const store = documentWith([
      named("b", "a1"),
      named("a", "a0"),
      named("c", "a2"),
      named("y", "a1", "a"),
      named("x", "a0", "a"),
    ]);
    select(store, ...selection);
    const parentId = parent === undefined || parent === "root" ? parent : id(parent);
    run(store, new OpenPrintDialogCommand(Triggers.OpenPrintDialogWithKeyboard, { parentId }));
    expect(store.ui.printDialog).toEqual({ isOpen: true, firstLevelItemIds: expected.map(id) });
    expect(store.ui.context).toBe("dialog");
    expect(store.transactions.undoStack).toHaveLength(0);
  });
});
