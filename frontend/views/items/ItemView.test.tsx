// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RootStore } from "../../app/RootStore";
import type { DragState } from "../../model/UiStore";
import { StoreContext } from "../../model/StoreContext";
import { id, quietConsole, recorded, storeWith } from "../../testing/testSupport";
import { ColumnView } from "../columns/ColumnView";
import { dragRecord } from "../../testing/dragRecord";
import { CHANGED_AT_EACH_INPUT, reactionsReached } from "../../testing/reactionsReached";
import { fakeLaidOutGroups } from "../../testing/laidOutGroups";
import { AT_ONCE } from "./farRows";

// Every drawing of a row draws its check box or its progress circle, so their renders count the
// rows drawn.
const drawn = vi.hoisted(() => ({ rows: 0 }));
vi.mock("../CheckBox", () => ({
  CheckBox: () => {
    drawn.rows++;
    return <svg className="item-checkbox" />;
  },
}));
vi.mock("../ProgressCircle", () => ({
  ProgressCircle: () => {
    drawn.rows++;
    return <svg className="progress-circle" />;
  },
}));

// The scroll area watches its size; jsdom has no layout to watch.
vi.stubGlobal(
  "ResizeObserver",
  class {
    observe() {}
    unobserve() {}
    disconnect() {}
  },
);

const ROWS = 20;
const names = Array.from({ length: ROWS }, (_, at) => `r${at}`);
const [first, chosen, parent, child] = [id(names[0]), id(names[5]), id(names[3]), id("child")];

// One row of the column has a child, shown in a column of its own that is not drawn here.
function outline(count = ROWS): { store: RootStore; container: HTMLElement } {
  const rows = Array.from({ length: count }, (_, at) => `r${at}`);
  const store = storeWith([
    ...rows.map((name, at) => ({ id: id(name), position: `a${at}`, text: name })),
    { id: child, parent_id: parent, position: "a0", text: "child" },
  ]);
  store.file.setCurrentFile("/doc.vrl");
  const { container } = render(
    <StoreContext.Provider value={store}>
      <ColumnView column={store.columns.allColumns[0]} />
    </StoreContext.Provider>,
  );
  return { store, container };
}

const buttons = (container: HTMLElement) => container.querySelectorAll(".item-container button");
const editable = (container: HTMLElement) =>
  container.querySelectorAll('.editor[contenteditable="plaintext-only"]');

function dragOf(itemId: string, status: DragState["status"]): DragState {
  return dragRecord(status, [], { itemId, cloneWidth: 100, cloneHeight: 35 });
}

function pickUp(store: RootStore, itemId: string): void {
  store.ui.selectedItem(itemId);
  store.ui.setDragging(dragOf(itemId, "start"));
}

function drag(store: RootStore, itemId: string): void {
  pickUp(store, itemId);
  store.ui.setDragging(dragOf(itemId, "drag"));
}

// The state word each row shows against the one its entry has.
function words(store: RootStore, container: HTMLElement): [string[], string[]] {
  const rows = [...container.querySelectorAll<HTMLElement>(".item-container")];
  const entries = store.columns.allColumns[0].columnItems;
  return [rows.map((row) => row.dataset.state ?? ""), entries.map((entry) => entry.state)];
}

afterEach(cleanup);

describe("a change of the interaction context", () => {
  quietConsole();

  type Case = [string, (store: RootStore) => void, (store: RootStore) => void, number];
  const cases: Case[] = [
    [
      "opening the print dialog",
      (s) => s.ui.selectedItem(chosen),
      (s) => s.ui.setPrintDialog({ isOpen: true }),
      0,
    ],
    [
      "closing the print dialog",
      (s) => {
        s.ui.selectedItem(chosen);
        s.ui.setPrintDialog({ isOpen: true });
      },
      (s) => s.ui.setPrintDialog({ isOpen: false }),
      0,
    ],
    // The other rows take the text cursor, which their state word gives without drawing them.
    ["entering editing", (s) => s.ui.selectedItem(chosen), (s) => s.ui.setEditingItemId(chosen), 1],
    [
      "leaving editing",
      (s) => s.ui.setEditingItemId(chosen),
      (s) => s.ui.setEditingItemId(null),
      1,
    ],
    // The picked-up row fades and its copy, with a check box of its own, follows the pointer; the
    // others only take the drag's cursor.
    ["starting a drag", (s) => pickUp(s, chosen), (s) => drag(s, chosen), 2],
    ["ending a drag", (s) => drag(s, chosen), (s) => s.ui.setDragging(null), 1],
    // A new drag record at each pointer move draws only the copy.
    [
      "moving the pointer in a drag",
      (s) => drag(s, chosen),
      (s) => s.ui.setDragging({ ...dragOf(chosen, "drag"), mouseDownX: 5 }),
      1,
    ],
    // Dragging the child dims its parent's row and no other.
    ["starting a drag in the next column", (s) => pickUp(s, child), (s) => drag(s, child), 1],
    ["ending a drag in the next column", (s) => drag(s, child), (s) => s.ui.setDragging(null), 1],
    // Editing moves from one row to the other: both are drawn again, and only they.
    [
      "editing another row",
      (s) => s.ui.setEditingItemId(chosen),
      (s) => s.ui.setEditingItemId(first),
      2,
    ],
  ];

  it.each(cases)("%s draws again only the rows it changes", (_, arrange, change, rows) => {
    const { store } = outline();
    act(() => arrange(store));
    drawn.rows = 0;
    act(() => change(store));
    expect(drawn.rows).toBe(rows);
  });

  // The "+" button is drawn in the row under the pointer alone: a change of context that drew one
  // in every row would cost a large column a button per row.
  it.each(cases)(
    "%s still gives the hovered row its button and every row its editability",
    async (_, arrange, change) => {
      const { store, container } = outline();
      act(() => arrange(store));
      // The rows are made editable in the microtasks of the change's task.
      await act(async () => change(store));
      expect(buttons(container)).toHaveLength(0);
      const hovered = container.querySelector(`.item-container[data-id="${first}"]`) as Element;
      act(() => void fireEvent.mouseEnter(hovered));
      const context = store.ui.context;
      expect(buttons(container)).toHaveLength(context === "selection" ? 1 : 0);
      expect(hovered.querySelectorAll("button")).toHaveLength(context === "selection" ? 1 : 0);
      expect(editable(container)).toHaveLength(context === "edition" ? ROWS : 0);
      act(() => void fireEvent.mouseLeave(hovered));
      expect(buttons(container)).toHaveLength(0);
    },
  );

  it.each(cases)("%s leaves every row showing its own state word", (_, arrange, change) => {
    const { store, container } = outline();
    act(() => arrange(store));
    act(() => change(store));
    const [shown, expected] = words(store, container);
    expect(shown).toEqual(expected);
  });

  it("dims the dragged item's parent while the drag runs", () => {
    const { store, container } = outline();
    const dimmed = () =>
      [...container.querySelectorAll(".item-container:has(.opacity-50)")].map(
        (row) => (row as HTMLElement).dataset.id,
      );
    act(() => drag(store, child));
    expect(dimmed()).toEqual([parent]);
    act(() => store.ui.setDragging(null));
    expect(dimmed()).toEqual([]);
  });
});

// A value that changes at every press, key or selection, which a drawn row must not listen to,
// however indirectly: each change would have every row checked again, on a column of many
// thousand rows a pass over all of them at each click or key.
describe("what a press, a key or a change of context reaches", () => {
  quietConsole();

  it.each(CHANGED_AT_EACH_INPUT)("does not reach every drawn row when %s changes", (value) => {
    const { store } = outline();
    expect(reactionsReached(store, value)).toBeLessThan(ROWS / 2);
  });
});

describe("a change of the column's rows", () => {
  quietConsole();

  // A change that made every row's entry anew would draw every row of a large column again.
  it.each([
    [
      "adding a row",
      (s: RootStore) => s.pool.addItem({ id: id("added"), parent_id: "root", position: "a5V" }),
      1,
    ],
    ["removing a row", (s: RootStore) => s.pool.removeItemById(chosen), 0],
    ["finishing a row", (s: RootStore) => s.pool.getItemById(chosen)?.updateFinished(true), 1],
  ] as const)("draws again only the rows it changes: %s", (_, change, rows) => {
    const { store } = outline();
    drawn.rows = 0;
    act(() => void recorded(store, () => change(store)));
    expect(drawn.rows).toBe(rows);
  });
});

describe("a large column entering editing", () => {
  quietConsole();
  let undoFake = () => {};
  beforeEach(() => {
    undoFake = fakeLaidOutGroups(() => new Set([0, 1, 2]));
  });
  afterEach(() => undoFake());

  it("makes the rows laid out take the caret at once, and the others after", async () => {
    const count = AT_ONCE + 100;
    const { store, container } = outline(count);
    const groups = [...container.querySelectorAll(".row-group")];
    const near = groups.slice(0, 3).flatMap((group) => [...group.querySelectorAll(".editor")]);
    await act(async () => store.ui.setEditingItemId(first));
    expect([...editable(container)]).toEqual(near);
    await act(() => vi.runAllTimersAsync());
    expect(editable(container)).toHaveLength(count);
  });
});
