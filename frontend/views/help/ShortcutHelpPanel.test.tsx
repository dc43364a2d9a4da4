// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { runInAction } from "mobx";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import type { RootStore } from "../../app/RootStore";
import { StoreContext } from "../../model/StoreContext";
import { documentWith, id, named, select } from "../../testing/outline";
import { ShortcutHelpPanel } from "./ShortcutHelpPanel";
import { dragRecord } from "../../testing/dragRecord";

beforeAll(() => {
  // The scroll area measures its content; jsdom has no layout to observe.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
});
afterEach(cleanup);

type Arrange = (store: RootStore) => void;

const CONTEXTS: Array<[string, Arrange, string, number, string, string[]]> = [
  ["none", () => undefined, "General Navigation", 1, "Toggle help display.", ["F1"]],
  ["selection", (store) => select(store, "a"), "Selection Mode", 27, "Enter edit mode.", ["Enter"]],
  [
    "edition",
    (store) => runInAction(() => store.ui.setEditingItemId(id("a"))),
    "Edit Mode",
    4,
    "Change the text of an item.",
    ["ANY"],
  ],
  [
    "drag",
    (store) => {
      select(store, "a");
      runInAction(() => store.ui.setDragging(dragRecord("drag", [id("a")])));
    },
    "Drag & Drop",
    1,
    "Cancel the drag action.",
    ["Esc"],
  ],
  ["dialog", (store) => runInAction(() => (store.file.currentFile = null)), "Dialog", 0, "", []],
  [
    "contextmenu",
    (store) =>
      runInAction(() =>
        store.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: null, x: 0, y: 0 }),
      ),
    "Context Menu",
    0,
    "",
    [],
  ],
];

function shown(arrange: Arrange) {
  const store = documentWith([named("a", "a0")]);
  arrange(store);
  runInAction(() => store.ui.updateShowHelp(true));
  render(
    <StoreContext.Provider value={store}>
      <ShortcutHelpPanel />
    </StoreContext.Provider>,
  );
  return store;
}

const caps = (element: HTMLElement) =>
  Array.from(element.querySelectorAll("kbd")).map((cap) => cap.textContent);

describe("the shortcut help panel", () => {
  it.each(CONTEXTS)("in %s", (context, arrange, title, rowCount, firstRow, firstCaps) => {
    const store = shown(arrange);
    expect(store.ui.context).toBe(context);
    const heading = screen.getByRole("heading", { level: 3 });
    expect(heading.textContent).toBe("Shortcuts - " + title + "F1");
    expect(caps(heading)).toEqual(["F1"]);
    const rows = document.querySelectorAll(".space-y-1 > .flex");
    expect(rows).toHaveLength(rowCount);
    if (rowCount === 0) {
      expect(screen.getByText("No shortcuts available in this context").className).toBe(
        "text-sm text-gray-500 italic",
      );
      return;
    }
    expect(screen.queryByText("No shortcuts available in this context")).toBeNull();
    const first = rows[0] as HTMLElement;
    expect(within(first).getByText(firstRow)).toBeTruthy();
    expect(caps(first)).toEqual(firstCaps);
  });

  it("draws nothing while hidden, follows the context, and hides with its close button", () => {
    const store = shown(() => undefined);
    expect(screen.getByRole("heading").textContent).toContain("General Navigation");
    act(() => select(store, "a"));
    expect(screen.getByRole("heading").textContent).toContain("Selection Mode");
    const close = screen.getByRole("button", { name: "×" });
    expect(close.getAttribute("type")).toBe("button");
    fireEvent.click(close);
    expect(store.ui.showHelp).toBe(false);
    expect(screen.queryByRole("heading")).toBeNull();
  });

  it("lists the file rows and Redo's keys on this platform", () => {
    shown((store) => select(store, "a"));
    const row = (text: string) => screen.getByText(text).parentElement as HTMLElement;
    expect(caps(row("Redo the last undone action."))).toEqual(["Ctrl", "Y"]);
    expect(caps(row("Create a new file."))).toEqual(["Ctrl", "N"]);
    expect(caps(row("Open a file."))).toEqual(["Ctrl", "O"]);
  });
});
