import type { Page } from "@playwright/test";
import { bridgeFiles, expect, test } from "./fakeBridge";
import {
  COLUMN_WIDTH,
  FIRST_ROW_PADDING,
  HEADER_HEIGHT,
  ROW_HEIGHT,
  rowBoxTop,
} from "./pages/layout";
import { inStore, itemId, openOutline, outlineOf, type TestOutline } from "./pages/outline";

// Root: Alpha, Beta, Gamma, Box; Box holds Inner, which is open in the second column.
const nested: TestOutline = {
  items: outlineOf([["Alpha"], ["Beta"], ["Gamma"], ["Box"], ["Inner", "Box"]]),
  path: [itemId("box")],
};

const ROOT_X = COLUMN_WIDTH / 2;
const SECOND_X = COLUMN_WIDTH * 1.5;

function row(page: Page, text: string) {
  return page.locator(".item-container", { hasText: text });
}

/** The centre of row `at` of column `column` (0 for the top level). */
function rowCenter(at: number, column = 0) {
  return { x: COLUMN_WIDTH * (column + 0.5), y: rowBoxTop(at) + ROW_HEIGHT / 2 };
}

/** Presses on a point and moves far enough from it that a drag starts. */
async function startDrag(page: Page, from: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 15, from.y + 15, { steps: 3 });
  await expect.poll(() => inStore(page, (store) => store.ui.context)).toBe("drag");
}

const hovered = (page: Page) =>
  inStore(page, (store) => [store.ui.hoveredItemId, store.ui.hoveredKind]);

const rootTexts = (page: Page) =>
  inStore(page, (store) => store.pool.getItemsByParentId("root").map((item) => item.text));

test.describe("drop zones", () => {
  const betaTop = rowBoxTop(1);
  const boxBottom = rowBoxTop(3) + ROW_HEIGHT;

  test("follow the rows' edges, their paddings and the column's space", async ({ page }) => {
    await openOutline(page, { ...nested, selection: [itemId("inner")] });
    await startDrag(page, rowCenter(0, 1));
    const cases: Array<[string, number, string | null, string | null]> = [
      ["in Alpha's top padding", HEADER_HEIGHT + FIRST_ROW_PADDING - 4, "alpha", "before"],
      ["8 px into Beta", betaTop + 8, "beta", "before"],
      ["9 px into Beta", betaTop + 9, "beta", "in"],
      ["26 px into Beta", betaTop + 26, "beta", "in"],
      ["27 px into Beta", betaTop + 27, "beta", "after"],
      ["in Box's bottom padding", boxBottom + 40, "box", "after"],
      ["on the header", 20, "alpha", "before"],
      ["below every row", boxBottom + 200, "box", "after"],
    ];
    for (const [name, y, target, kind] of cases) {
      await page.mouse.move(ROOT_X, y);
      await expect
        .poll(() => hovered(page), { message: name })
        .toEqual([target === null ? null : itemId(target), kind]);
    }
    await page.mouse.move(ROOT_X, betaTop + 8);
    await expect(row(page, "Beta")).toHaveAttribute("data-state", "dragover-before");
    await page.mouse.move(ROOT_X, betaTop + 20);
    await expect(row(page, "Beta")).toHaveAttribute("data-state", "dragover-in");
    await page.mouse.move(ROOT_X, betaTop + 30);
    await expect(row(page, "Beta")).toHaveAttribute("data-state", "dragover-after");
  });

  test("off the rows, the 55 px band below the column's top picks first or last", async ({
    page,
  }) => {
    // A header taller than the band puts all three distances over the column but off its rows.
    await openOutline(page, { ...nested, selection: [itemId("inner")], headerHeight: 100 });
    await startDrag(page, { x: SECOND_X, y: rowBoxTop(0, 100) + 10 });
    for (const [y, target, kind] of [
      [54, "alpha", "before"],
      [55, null, null],
      [56, "box", "after"],
    ] as const) {
      await page.mouse.move(ROOT_X, y);
      await expect
        .poll(() => hovered(page), { message: `${y} px` })
        .toEqual([target === null ? null : itemId(target), kind]);
    }
  });
});

test.describe("dropping", () => {
  test("a drag moves the item, saves, and leaves its date alone", async ({ page }) => {
    await openOutline(page, { items: outlineOf([["Alpha"], ["Beta"], ["Gamma"]]) });
    await startDrag(page, rowCenter(0));
    await page.mouse.move(ROOT_X, rowBoxTop(2) + 30);
    await expect(row(page, "Gamma")).toHaveAttribute("data-state", "dragover-after");
    await page.mouse.up();
    await expect(page.locator(".editor")).toHaveText(["Beta", "Gamma", "Alpha"]);
    await expect
      .poll(async () => JSON.parse((await bridgeFiles(page))["/doc.vrl"] ?? "[]"))
      .toContainEqual(
        expect.objectContaining({
          text: "Alpha",
          position: "a3",
          updatedAt: "2025-03-01T10:00:00.000Z",
        }),
      );
    expect(await inStore(page, (store) => [store.ui.dragging, store.ui.selection.slice()])).toEqual(
      [null, [itemId("alpha")]],
    );
  });

  test("a drag with Control held at the release duplicates with the subtree", async ({ page }) => {
    await openOutline(page, { items: outlineOf([["Folder"], ["Target"], ["Child", "Folder"]]) });
    await startDrag(page, rowCenter(0));
    await page.mouse.move(ROOT_X, rowBoxTop(1) + ROW_HEIGHT / 2);
    await page.keyboard.down("Control");
    await expect.poll(() => inStore(page, (store) => store.ui.dragging?.isCopy)).toBe(true);
    await page.mouse.up();
    await page.keyboard.up("Control");
    const copies = await inStore(page, (store) => {
      const [copy] = store.pool.getItemsByParentId("target000000000000000000");
      return [copy.text, store.pool.getItemsByParentId(copy.id).map((child) => child.text)];
    });
    expect(copies).toEqual(["Folder", ["Child"]]);
    expect(await rootTexts(page)).toEqual(["Folder", "Target"]);
  });

  test("a drag begun on one item of a selection carries the whole selection", async ({ page }) => {
    await openOutline(page, { items: outlineOf([["Alpha"], ["Beta"], ["Gamma"], ["Delta"]]) });
    await page.locator(".editor", { hasText: "Alpha" }).click();
    await page.keyboard.down("Control");
    await page.locator(".editor", { hasText: "Beta" }).click();
    await page.keyboard.up("Control");
    await startDrag(page, rowCenter(1));
    expect(await inStore(page, (store) => store.ui.selection.length)).toBe(2);
    await page.mouse.move(ROOT_X, rowBoxTop(3) + 30);
    await page.mouse.up();
    await expect(page.locator(".editor")).toHaveText(["Gamma", "Delta", "Alpha", "Beta"]);
  });

  test.describe("refused", () => {
    const refusals: Array<[string, string[], { x: number; y: number }, { x: number; y: number }]> =
      [
        ["onto a selected item", ["alpha", "beta"], rowCenter(0), rowCenter(1)],
        ["in onto the dragged item's parent", ["inner"], rowCenter(0, 1), rowCenter(3)],
        // The move that starts the drag still sees the dragged folder's own column.
        ["into the dragged item's own subtree", ["box"], rowCenter(3), rowCenter(0, 1)],
      ];
    for (const [name, selection, from, to] of refusals) {
      test(name, async ({ page }) => {
        await openOutline(page, { ...nested, selection: selection.map(itemId) });
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(to.x, to.y);
        await page.mouse.up();
        const after = await inStore(page, (store) => ({
          undo: store.transactions.undoStack.length,
          dragging: store.ui.dragging,
          dimmed: store.ui.draggingParents.length,
          parents: store.pool.items.map((item) => item.parent_id),
        }));
        expect(after).toEqual({
          undo: 0,
          dragging: null,
          dimmed: 0,
          parents: ["root", "root", "root", "root", itemId("box")],
        });
      });
    }
  });

  test("a drag goes on under the context menu, and a press that closes it clears the dimming", async ({
    page,
  }) => {
    await openOutline(page, { ...nested, selection: [itemId("inner")] });
    await startDrag(page, rowCenter(0, 1));
    expect(await inStore(page, (store) => store.ui.draggingParents.slice())).toEqual([
      itemId("box"),
      "root",
    ]);
    await page.mouse.click(ROOT_X, rowCenter(1).y, { button: "right" });
    await expect(page.locator(".context-menu")).toBeVisible();
    expect(await inStore(page, (store) => [store.ui.context, store.ui.dragging?.status])).toEqual([
      "contextmenu",
      "drag",
    ]);
    // Left of the popup, which opened at the pointer.
    await page.mouse.move(60, rowCenter(2).y);
    await page.mouse.down();
    await expect(page.locator(".context-menu")).toHaveCount(0);
    expect(await inStore(page, (store) => store.ui.draggingParents.length)).toBe(0);
    await page.mouse.up();
    expect(await inStore(page, (store) => store.ui.dragging)).toBeNull();
  });
});

test("a double click edits the item", async ({ page }) => {
  await openOutline(page, { items: outlineOf([["Alpha"], ["Beta"]]) });
  await page.locator(".editor", { hasText: "Beta" }).dblclick();
  expect(await inStore(page, (store) => store.ui.editingItemId)).toBe(itemId("beta"));
});
