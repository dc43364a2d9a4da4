// A column follows the selection the keys change: the row moved to ends up whole inside the
// column's visible part, however far it was, and the column scrolls no further than that.
import type { Page } from "@playwright/test";
import { expect, test } from "./fakeBridge";
import { flatRows, inStore, itemId, openOutline } from "./viewsFixture";

const ROWS = 200;

/** Where the row's box stands against the first column's visible part, in pixels. */
function placeOf(page: Page, id: string) {
  return page.evaluate((id) => {
    const column = document.querySelector('.column[data-id="root"]')!;
    const viewport = column.querySelector<HTMLElement>(".overscroll-contain")!;
    const row = column.querySelector(`.item-container[data-id="${id}"] .item`);
    if (row === null) return null;
    const box = row.getBoundingClientRect();
    const port = viewport.getBoundingClientRect();
    const clip = column.getBoundingClientRect();
    const top = Math.max(port.top, clip.top);
    const bottom = Math.min(port.top + viewport.clientHeight, clip.bottom);
    const end = viewport.scrollHeight - viewport.clientHeight;
    return {
      above: Math.round(top - box.top),
      below: Math.round(box.bottom - bottom),
      atEnd: viewport.scrollTop <= 0 || viewport.scrollTop >= end - 1,
    };
  }, id);
}

/** Selects the row, as a store change rather than a key, and scrolls the column to `scrollTop`. */
async function selectAt(page: Page, at: number, scrollTop: number) {
  await inStore(page, (store, id) => store.ui.selectedItem(id), itemId(`r${at}`));
  await page.evaluate((top) => {
    const viewport = document.querySelector<HTMLElement>(
      '.column[data-id="root"] .overscroll-contain',
    )!;
    viewport.scrollTop = top;
  }, scrollTop);
}

const lastSelected = (page: Page) =>
  inStore(page, (store) => store.ui.selection[store.ui.selection.length - 1]);

interface Case {
  name: string;
  from: number;
  /** The column's scroll position before the keys. */
  scrollTop: number;
  keys: string[];
}

// Far off in either direction, and just past either edge of what the column shows.
const CASES: Case[] = [
  { name: "End from the top", from: 0, scrollTop: 0, keys: ["End"] },
  { name: "Home from the end", from: ROWS - 1, scrollTop: 100_000, keys: ["Home"] },
  { name: "Down past the lower edge", from: 13, scrollTop: 0, keys: ["ArrowDown", "ArrowDown"] },
  { name: "Up past the upper edge", from: 40, scrollTop: 40 * 35, keys: ["ArrowUp", "ArrowUp"] },
  {
    name: "Shift+Down to the range's end",
    from: 10,
    scrollTop: 0,
    keys: Array<string>(8).fill("Shift+ArrowDown"),
  },
  { name: "Ctrl+A, ending at the last row", from: 3, scrollTop: 0, keys: ["Control+a"] },
  { name: "Ctrl+End moving the row last", from: 5, scrollTop: 0, keys: ["Control+End"] },
  {
    name: "Ctrl+Home moving the row first",
    from: 150,
    scrollTop: 150 * 35,
    keys: ["Control+Home"],
  },
  { name: "Ctrl+Down below the edge", from: 14, scrollTop: 0, keys: ["Control+ArrowDown"] },
  { name: "Insert, a new item below", from: 14, scrollTop: 0, keys: ["Insert"] },
  { name: "Delete, its neighbour selected", from: 60, scrollTop: 0, keys: ["Delete"] },
];

test.describe("the column follows the keyboard's selection", () => {
  test.describe.configure({ timeout: 120_000 });
  for (const { name, from, scrollTop, keys } of CASES) {
    test(name, async ({ page }) => {
      await openOutline(page, flatRows(ROWS), { width: 1400, height: 600 });
      await selectAt(page, from, scrollTop);
      const before = await lastSelected(page);
      for (const key of keys) await page.keyboard.press(key);
      const id = await lastSelected(page);
      // The moves keep the selection and move its rows; every other key selects another row.
      if (!keys[0].startsWith("Control+") || keys[0] === "Control+a") expect(id).not.toBe(before);
      // Whole inside, and the column scrolled no further than needed: one edge is at the row's,
      await expect
        .poll(async () => {
          const place = await placeOf(page, id);
          return place !== null && place.above <= 0 && place.below <= 0;
        })
        .toBe(true);
      // Unless the column stands at an end of its rows, where it shows the first row's or the
      // last row's padding.
      const place = (await placeOf(page, id))!;
      if (!place.atEnd) expect(Math.min(-place.above, -place.below)).toBeLessThanOrEqual(1);
    });
  }
});
