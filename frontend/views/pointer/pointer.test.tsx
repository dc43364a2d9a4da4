// @vitest-environment jsdom
import { cleanup, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pressedKeyTracker } from "../../commands/shortcuts";
import { EnterEditCommand } from "../../commands/edit/EnterEditCommand";
import { ExitEditCommand } from "../../commands/edit/ExitEditCommand";
import { Triggers } from "../../shared/triggers";
import type { RootStore } from "../../app/RootStore";
import { StoreContext } from "../../model/StoreContext";
import { id, storeWith } from "../../testing/testSupport";
import type { DragState } from "../../model/UiStore";
import { columnBandTarget, movedFarEnoughToDrag, rowDropKind } from "./dropZones";
import { useContextMenuTrigger } from "./useContextMenuTrigger";
import { useDragCopyMode } from "./useDragCopyMode";
import { useEventListener } from "./useEventListener";
import { useMouseDown } from "./useMouseDown";
import { handleMouseUp, emptyClickRecord, useMouseUp } from "./useMouseUp";
import { useMouseMove } from "./useMouseMove";
import { useThrottle } from "./useThrottle";

// At the top A, B, C, D; A holds E. Rows are 35 px high, one under the other from y = 100.
const [A, B, C, D, E] = ["a", "b", "c", "d", "e"].map(id);
const ROW_TOP = 100;
const ROW_HEIGHT = 35;

function outline(): RootStore {
  const store = storeWith([
    { id: A, position: "a0", text: "A" },
    { id: B, position: "a1", text: "B" },
    { id: C, position: "a2", text: "C" },
    { id: D, position: "a3", text: "D" },
    { id: E, parent_id: A, position: "a0", text: "E" },
  ]);
  store.file.setCurrentFile("/doc.vrl");
  return store;
}

function place(element: HTMLElement, top: number, height: number): void {
  element.getBoundingClientRect = () =>
    ({ top, left: 0, width: 300, height, right: 300, bottom: top + height }) as DOMRect;
}

function element(tag: string, className: string, itemId?: string): HTMLElement {
  const made = document.createElement(tag);
  made.className = className;
  if (itemId !== undefined) made.setAttribute("data-id", itemId);
  return made;
}

/** A column as the views draw it: header, body, and one row per item with a check box and text. */
function columnDom(columnId: string, itemIds: string[]): HTMLElement {
  const column = element("div", "column", columnId);
  place(column, 0, 800);
  column.append(element("div", "header"), element("div", "column-content", columnId));
  itemIds.forEach((itemId, at) => {
    const row = element("div", "item-container", itemId);
    const box = element("div", "item", itemId);
    box.append(element("span", "item-checkbox"), element("div", "editor"));
    row.append(box);
    place(row, ROW_TOP + at * ROW_HEIGHT, ROW_HEIGHT);
    place(box, ROW_TOP + at * ROW_HEIGHT, ROW_HEIGHT);
    column.lastElementChild?.append(row);
  });
  document.body.append(column);
  return column;
}

const row = (itemId: string) => document.querySelector<HTMLElement>(`.item[data-id="${itemId}"]`)!;
const editorOf = (itemId: string) => row(itemId).querySelector<HTMLElement>(".editor")!;
const checkboxOf = (itemId: string) => row(itemId).querySelector<HTMLElement>(".item-checkbox")!;
const rowCenter = (itemId: string) => ROW_TOP + [A, B, C, D].indexOf(itemId) * ROW_HEIGHT + 17;

function mouse(type: string, target: Element, clientY: number, button = 0, clientX = 50) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, button, clientX, clientY });
  target.dispatchEvent(event);
  // The move handler is throttled: the next event of a test is a new burst.
  vi.advanceTimersByTime(20);
  return event;
}

const press = (target: Element, y: number, button = 0, x = 50) =>
  mouse("mousedown", target, y, button, x);
const release = (target: Element, y: number, button = 0) => mouse("mouseup", target, y, button);
const moveTo = (target: Element, y: number, x = 50) => mouse("mousemove", target, y, 0, x);

function hold(modifier: "ctrl" | "shift"): void {
  const code = modifier === "ctrl" ? "ControlLeft" : "ShiftLeft";
  pressedKeyTracker.keyDown({
    key: modifier === "ctrl" ? "Control" : "Shift",
    code,
    ctrlKey: modifier === "ctrl",
    shiftKey: modifier === "shift",
    altKey: false,
    metaKey: false,
  });
}

function installPointer(store: RootStore) {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <StoreContext.Provider value={store}>{children}</StoreContext.Provider>
  );
  return renderHook(
    () => {
      useMouseMove();
      useMouseDown();
      useMouseUp();
      useDragCopyMode();
      useContextMenuTrigger();
    },
    { wrapper },
  );
}

let store: RootStore;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-01T10:00:00Z"));
  store = outline();
  columnDom("root", [A, B, C, D]);
  columnDom(D, []);
  installPointer(store);
});
afterEach(() => {
  cleanup();
  pressedKeyTracker.clearPressedKeys();
  document.body.replaceChildren();
  vi.useRealTimers();
});

describe("drop zone geometry", () => {
  it.each<[number, number, number, string]>([
    [8, 0, 0, "before"],
    [8.75, 0, 0, "in"],
    [26.25, 0, 0, "in"],
    [27, 0, 0, "after"],
    [11.9, 12, 0, "before"],
    [20.75, 12, 0, "in"],
    [38.25, 12, 0, "in"],
    [39, 12, 0, "after"],
    [26, 0, 60, "in"],
    [27, 0, 60, "after"],
    [90, 0, 60, "after"],
  ])("%d px into a row with paddings %d/%d is %s", (y, top, bottom, kind) => {
    expect(rowDropKind(y, ROW_HEIGHT + top + bottom, top, bottom)).toBe(kind);
  });

  it.each([
    [54, { itemId: A, kind: "before" }],
    [55, null],
    [56, { itemId: D, kind: "after" }],
  ])("%d px below a column's top edge, off its rows, targets %j", (distance, expected) => {
    expect(columnBandTarget(distance, A, D)).toEqual(expected);
  });

  it.each([54, 56])("an empty column gives no target at %d px", (distance) => {
    expect(columnBandTarget(distance, undefined, undefined)).toBeNull();
  });

  it.each([
    [6, 8, false],
    [10, 0, false],
    [6, 8.01, true],
    [-7.1, -7.1, true],
  ])("moving by (%d, %d) starts a drag: %s", (dx, dy, expected) => {
    expect(movedFarEnoughToDrag(40, 40, 40 + dx, 40 + dy)).toBe(expected);
  });

  // B's hit area is given a 12 px top padding, which belongs to "before".
  it.each([
    [11, "before"],
    [12 + 8.75, "in"],
    [12 + 27, "after"],
  ])("the move handler measures the row under the pointer: %d px in is %s", (offset, kind) => {
    const container = row(B).parentElement!;
    container.style.paddingTop = "12px";
    place(container, ROW_TOP + ROW_HEIGHT, ROW_HEIGHT + 12);
    moveTo(row(B), ROW_TOP + ROW_HEIGHT + offset);
    expect([store.ui.hoveredItemId, store.ui.hoveredKind]).toEqual([B, kind]);
  });

  it.each([
    [54, A, "before"],
    [55, null, null],
    [56, D, "after"],
    [700, D, "after"],
  ])("off the rows, %d px below the column's top edge targets %s %s", (y, itemId, kind) => {
    moveTo(document.querySelector('.column-content[data-id="root"]')!, y);
    expect([store.ui.hoveredItemId, store.ui.hoveredKind]).toEqual([itemId, kind]);
  });

  it.each([40, 700])("an empty column gives no target at %d px", (y) => {
    store.ui.path.replace([D]);
    moveTo(row(B), rowCenter(B));
    moveTo(document.querySelector(`.column-content[data-id="${D}"]`)!, y);
    expect([store.ui.hoveredItemId, store.ui.hoveredKind]).toEqual([null, null]);
  });
});

describe("pressing and dragging", () => {
  it("selects and opens the pressed item and leaves no record after the release", () => {
    press(row(A), rowCenter(A));
    release(row(A), rowCenter(A));
    expect([store.ui.selection.slice(), store.ui.path.slice(), store.ui.dragging]).toEqual([
      [A],
      [A],
      null,
    ]);
  });

  it.each<[string, number, DragState["status"]]>([
    ["exactly 10 px", 10, "start"],
    ["just over 10 px", 10.5, "drag"],
  ])("a move of %s from the press gives a %s record", (_name, distance, status) => {
    press(row(B), rowCenter(B));
    moveTo(row(B), rowCenter(B) + distance);
    expect(store.ui.dragging?.status).toBe(status);
  });

  it.each<[string, string[], "ctrl" | "shift" | null, string, string[], string[]]>([
    ["a plain press in a selection", [A, B, C], null, C, [C], [A, B, C]],
    ["a range press", [A], "shift", C, [A, B, C], [A]],
    ["a press with nothing selected", [], null, B, [B], [B]],
  ])("%s then a drag", (_name, selection, modifier, pressed, afterPress, dragged) => {
    store.ui.selection.replace(selection);
    if (modifier !== null) hold(modifier);
    press(row(pressed), rowCenter(pressed));
    expect(store.ui.selection.slice()).toEqual(afterPress);
    moveTo(row(D), rowCenter(D));
    expect([store.ui.context, store.ui.selection.slice()]).toEqual(["drag", dragged]);
  });

  it("records the press point, and the pressed row's box for the drag copy once a drag starts", () => {
    press(row(B), rowCenter(B), 0, 70);
    expect(store.ui.dragging).toMatchObject({
      status: "start",
      itemId: B,
      mouseDownX: 70,
      mouseDownY: rowCenter(B),
    });
    // The drag starts over another row: the box is still the pressed row's.
    moveTo(row(D), rowCenter(D));
    expect(store.ui.dragging).toMatchObject({
      status: "drag",
      itemId: B,
      mouseDownX: 70,
      mouseDownY: rowCenter(B),
      cloneOffsetX: 70,
      cloneOffsetY: 17,
      cloneWidth: 300,
      cloneHeight: ROW_HEIGHT,
    });
  });

  it("leaves selection and drag alone on a check box press, but closes an open menu", () => {
    store.ui.selectedItem(A);
    store.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: A, x: 0, y: 0 });
    store.ui.updateContextHover("context-selection");
    press(checkboxOf(C), rowCenter(C));
    expect([store.ui.selection.slice(), store.ui.dragging, store.ui.contextMenu.isOpen]).toEqual([
      [A],
      null,
      false,
    ]);
    expect(store.ui.contextHoverType).toBeNull();
  });
});

describe("presses while editing", () => {
  beforeEach(() => {
    store.ui.setEditingItemId(B);
  });

  it.each<[string, () => Element, number, string | null, boolean]>([
    ["in the edited item's text", () => editorOf(B), rowCenter(B), B, false],
    ["in another row's text", () => editorOf(C), rowCenter(C), C, false],
    ["on another row outside its text", () => row(C), rowCenter(C), B, true],
    ["outside every row", () => document.querySelector(".header")!, 10, null, true],
  ])("a press %s", (_name, target, y, editing, defaultPrevented) => {
    const event = press(target(), y);
    expect(store.ui.editingItemId).toBe(editing);
    // The press keeps its default action only in a text, where it places the caret.
    expect(event.defaultPrevented).toBe(defaultPrevented);
    expect(store.ui.dragging).toBeNull();
  });
});

describe("releasing", () => {
  function drag(selection: string[], to: string, y: number) {
    store.ui.selection.replace(selection);
    press(row(selection[0]), rowCenter(selection[0]));
    moveTo(row(to), y);
    expect(store.ui.context).toBe("drag");
  }

  it.each<[string, "ctrl" | null, string[]]>([
    ["moves", null, ["B", "C", "D", "A"]],
    ["duplicates with the modifier held at the release", "ctrl", ["A", "B", "C", "D", "A"]],
  ])("a drop after the last row %s", (_name, modifier, texts) => {
    drag([A], D, rowCenter(D) + 15);
    if (modifier !== null) hold(modifier);
    release(row(D), rowCenter(D) + 15);
    expect(store.pool.getItemsByParentId("root").map((item) => item.text)).toEqual(texts);
    expect([store.ui.dragging, store.ui.draggingParents.length]).toEqual([null, 0]);
  });

  it("reads the modifier at the release, not the copy badge", () => {
    drag([A], D, rowCenter(D) + 15);
    hold("ctrl");
    vi.advanceTimersByTime(60);
    expect(store.ui.dragging?.isCopy).toBe(true);
    pressedKeyTracker.clearPressedKeys();
    release(row(D), rowCenter(D) + 15);
    expect(store.pool.getItemsByParentId("root").map((item) => item.text)).toEqual([
      "B",
      "C",
      "D",
      "A",
    ]);
  });

  it.each([
    ["onto a selected row", [A, B], B],
    ["in onto the anchor's parent", [E], A],
  ])("drops nothing %s, and ends the drag", (_name, selection, target) => {
    if (selection[0] === E) {
      store.ui.path.replace([A]);
      columnDom(A, [E]);
    }
    store.ui.selection.replace(selection);
    press(row(selection[0]), 0);
    moveTo(row(target), rowCenter(target));
    release(row(target), rowCenter(target));
    expect(store.transactions.undoStack.length).toBe(0);
    expect(store.ui.dragging).toBeNull();
  });

  it("ends the drag when the drop throws on equal keys", () => {
    store.transactions.transaction(
      () => store.pool.getItemById(C)?.updateField("position", "a1"),
      Triggers.testArrange,
      "test",
    );
    drag([A], C, rowCenter(C) - 10);
    expect(store.ui.hoveredKind).toBe("before");
    const event = new MouseEvent("mouseup", { clientY: rowCenter(C) - 10 });
    Object.defineProperty(event, "target", { value: row(C) });
    expect(() => handleMouseUp(store, event, emptyClickRecord())).toThrow(/>=/);
    expect([store.ui.dragging, store.ui.draggingParents.length]).toEqual([null, 0]);
  });

  it("keeps a drag under a context menu, and a primary press on a row clears the dimming", () => {
    drag([A], B, rowCenter(B));
    expect(store.ui.draggingParents.slice()).toEqual(["root"]);
    press(editorOf(C), rowCenter(C), 2);
    release(editorOf(C), rowCenter(C), 2);
    expect([store.ui.context, store.ui.dragging?.status]).toEqual(["contextmenu", "drag"]);
    press(row(D), rowCenter(D));
    expect([store.ui.contextMenu.isOpen, store.ui.draggingParents.length]).toEqual([false, 0]);
    release(row(D), rowCenter(D));
    expect(store.ui.dragging).toBeNull();
  });
});

describe("double click", () => {
  function click(target: Element, afterMs: number) {
    vi.advanceTimersByTime(afterMs - 20);
    release(target, 0);
  }

  it.each<[string, Array<[() => Element, number]>, string | null]>([
    [
      "two releases 299 ms apart",
      [
        [() => row(B), 0],
        [() => row(B), 299],
      ],
      B,
    ],
    [
      "two releases 300 ms apart",
      [
        [() => row(B), 0],
        [() => row(B), 300],
      ],
      null,
    ],
    [
      "two releases on different items",
      [
        [() => row(B), 0],
        [() => row(C), 100],
      ],
      null,
    ],
    [
      "a release elsewhere between",
      [
        [() => row(B), 0],
        [() => document.body, 100],
        [() => row(B), 100],
      ],
      B,
    ],
    [
      "the second of a pair 300 ms late, then one more",
      [
        [() => row(B), 0],
        [() => row(B), 300],
        [() => row(B), 100],
      ],
      B,
    ],
  ])("%s", (_name, releases, editing) => {
    store.ui.selectedItem(B);
    for (const [target, afterMs] of releases) click(target(), Math.max(afterMs, 20));
    expect(store.ui.editingItemId).toBe(editing);
  });

  it("starts a new pair with a third release", () => {
    store.ui.selectedItem(B);
    click(row(B), 20);
    click(row(B), 100);
    store.ui.setEditingItemId(null);
    click(row(B), 100);
    expect(store.ui.editingItemId).toBeNull();
  });

  const enterEdit = () =>
    store.commands.executeCommand(
      new EnterEditCommand(Triggers.EnterEditWithKeyboard, { trigger: "ENTER_SELECTED_ITEM" }),
    );
  const exitEdit = () =>
    store.commands.executeCommand(new ExitEditCommand(Triggers.ExitEditWithKeyboard));

  // However quick, a click after an edit is a click of its own: it leaves the row selected.
  it.each<[string, Array<(() => Element) | (() => void)>]>([
    ["a release, then an edit begun and ended", [() => row(B), enterEdit, exitEdit]],
    ["a release in the edited text, then the edit ended", [enterEdit, () => editorOf(B), exitEdit]],
  ])("does not pair %s with the next release", (_name, steps) => {
    store.ui.selectedItem(B);
    for (const step of steps) {
      const target = step();
      if (target instanceof Element) click(target, 20);
    }
    click(row(B), 100);
    expect([store.ui.editingItemId, store.ui.selection.slice()]).toEqual([null, [B]]);
  });

  it("counts releases of any button", () => {
    store.ui.selectedItem(B);
    release(row(B), 0, 1);
    release(row(B), 0, 2);
    expect(store.ui.editingItemId).toBe(B);
  });
});

describe("right-click", () => {
  it.each<[string, () => Element, string | null, string | null, boolean]>([
    ["on a row", () => editorOf(C), "root", C, true],
    [
      "on a column's empty body",
      () => document.querySelector(".column-content")!,
      "root",
      null,
      true,
    ],
    ["on a column header", () => document.querySelector(".header")!, null, null, false],
  ])("%s", (_name, target, columnId, itemId, open) => {
    store.ui.selectedItem(A);
    const event = press(target(), 300, 2, 80);
    expect(store.ui.contextMenu).toEqual(
      open
        ? { isOpen: true, columnId, itemId, x: 80, y: 300 }
        : { isOpen: false, columnId: null, itemId: null, x: 0, y: 0 },
    );
    expect([store.ui.selection.slice(), event.defaultPrevented]).toEqual([[A], true]);
  });

  it("never lets the system menu show", () => {
    const event = mouse("contextmenu", editorOf(B), 0, 2);
    expect(event.defaultPrevented).toBe(true);
  });
});

describe("copy mode", () => {
  it("follows the modifier every 50 ms while dragging, and stops with the drag", () => {
    store.ui.selectedItem(A);
    press(row(A), rowCenter(A));
    hold("ctrl");
    vi.advanceTimersByTime(100);
    expect(store.ui.dragging?.isCopy).toBe(false);
    moveTo(row(D), rowCenter(D));
    vi.advanceTimersByTime(40);
    expect(store.ui.dragging?.isCopy).toBe(true);
    pressedKeyTracker.clearPressedKeys();
    vi.advanceTimersByTime(50);
    expect(store.ui.dragging?.isCopy).toBe(false);
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    release(row(D), rowCenter(D));
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("support hooks", () => {
  it("refuses a target that cannot take listeners", () => {
    // React hands the effect's error to the window as well; it is expected here.
    const quiet = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener("error", quiet);
    try {
      expect(() =>
        renderHook(() => useEventListener("click", () => undefined, {} as EventTarget)),
      ).toThrow("Element does not support addEventListener");
    } finally {
      window.removeEventListener("error", quiet);
    }
  });

  it("calls the latest handler without subscribing again", () => {
    const target = new EventTarget();
    const add = vi.spyOn(target, "addEventListener");
    const seen: string[] = [];
    const { rerender } = renderHook(
      ({ name }) => useEventListener("ping", () => seen.push(name), target),
      { initialProps: { name: "first" } },
    );
    rerender({ name: "second" });
    target.dispatchEvent(new Event("ping"));
    expect([seen, add.mock.calls.length]).toEqual([["second"], 1]);
  });

  it("throttles with a leading and a trailing run of the latest arguments", () => {
    const runs: Array<[number, number]> = [];
    const start = Date.now();
    const { result } = renderHook(() =>
      useThrottle((value: number) => runs.push([Date.now() - start, value]), 16),
    );
    result.current(1);
    vi.advanceTimersByTime(5);
    result.current(2);
    vi.advanceTimersByTime(5);
    result.current(3);
    vi.advanceTimersByTime(10);
    result.current(4);
    vi.advanceTimersByTime(20);
    expect(runs).toEqual([
      [0, 1],
      [16, 3],
      [32, 4],
    ]);
  });
});
