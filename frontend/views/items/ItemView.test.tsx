// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { RootStore } from "../../model/RootStore";
import { StoreContext } from "../../model/StoreContext";
import { id, quietConsole, storeWith } from "../../model/testSupport";
import { ColumnView } from "../columns/ColumnView";

// Every drawing of a row draws its check box, so the box's renders count the rows drawn.
const drawn = vi.hoisted(() => ({ rows: 0 }));
vi.mock("../CheckBox", () => ({
  CheckBox: () => {
    drawn.rows++;
    return <svg className="item-checkbox" />;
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
const [first, chosen] = [id(names[0]), id(names[5])];

function outline(): { store: RootStore; container: HTMLElement } {
  const store = storeWith(
    names.map((name, at) => ({ id: id(name), position: `a${at}`, text: name })),
  );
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
    [
      "entering editing",
      (s) => s.ui.selectedItem(chosen),
      (s) => s.ui.setEditingItemId(chosen),
      ROWS,
    ],
    [
      "leaving editing",
      (s) => s.ui.setEditingItemId(chosen),
      (s) => s.ui.setEditingItemId(null),
      ROWS,
    ],
    // Editing moves from one row to the other: both are drawn again, and only they.
    [
      "editing another row",
      (s) => s.ui.setEditingItemId(chosen),
      (s) => s.ui.setEditingItemId(first),
      2,
    ],
  ];

  // Entering or leaving editing changes every row's state word, so every row is drawn again.
  const redrawing = cases.filter(([, , , rows]) => rows < ROWS);

  it.each(redrawing)("%s draws again only the rows it changes", (_, arrange, change, rows) => {
    const { store } = outline();
    act(() => arrange(store));
    drawn.rows = 0;
    act(() => change(store));
    expect(drawn.rows).toBe(rows);
  });

  it.each(cases)("%s still gives every row its button and editability", (_, arrange, change) => {
    const { store, container } = outline();
    act(() => arrange(store));
    act(() => change(store));
    const context = store.ui.context;
    expect(buttons(container)).toHaveLength(context === "selection" ? ROWS : 0);
    expect(editable(container)).toHaveLength(context === "edition" ? ROWS : 0);
  });
});
