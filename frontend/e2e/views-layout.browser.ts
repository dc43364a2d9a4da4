import type { Page } from "@playwright/test";
import { bridgeCalls, expect, test } from "./fakeBridge";
import { DOCUMENT_PATH, inStore, itemId, openOutline, row, type OutlineRow } from "./viewsFixture";

// The row of column slots, the headers and the empty column's button.

test.describe.configure({ timeout: 60_000 });

const BORDER = "rgb(50, 51, 55)";
const HIDDEN_BORDER = "rgb(27, 29, 33)";

// A path five deep: each item has the next as its only child.
const chain: OutlineRow[] = [
  {
    name: "p1",
    children: [
      {
        name: "p2",
        children: [{ name: "p3", children: [{ name: "p4", children: [{ name: "p5" }] }] }],
      },
    ],
  },
  { name: "q" },
];

function slots(page: Page) {
  return page.locator(".columns-container > div:not(#context-menu-container)");
}

async function openPath(page: Page, names: string[]): Promise<void> {
  await inStore(
    page,
    (store, ids) => {
      store.ui.path.replace(ids);
      store.ui.selectedItem(ids[ids.length - 1]);
    },
    names.map(itemId),
  );
}

test.describe("slots by the width of the window", () => {
  for (const [width, count] of [
    [699, 1],
    [700, 2],
    [1399, 3],
    [1400, 4],
  ] as const) {
    test(`${width} px wide gives ${count}`, async ({ page }) => {
      await openOutline(page, chain, { width });
      await openPath(page, ["p1", "p2", "p3", "p4", "p5"]);
      await expect(slots(page)).toHaveCount(count);
      await expect(page.locator(".column")).toHaveCount(count);
      const widths = await slots(page).evaluateAll((all) =>
        all.map((slot) => slot.getBoundingClientRect().width),
      );
      for (const slotWidth of widths) expect(slotWidth).toBeCloseTo(width / count, 0);
    });
  }

  test("a path deeper than the slots shows its first columns", async ({ page }) => {
    await openOutline(page, chain, { width: 1050 });
    await openPath(page, ["p1", "p2", "p3", "p4", "p5"]);
    const shown = await page
      .locator(".column")
      .evaluateAll((columns) => columns.map((c) => c.getAttribute("data-id")));
    expect(shown).toEqual(["root", itemId("p1"), itemId("p2")]);
  });

  test("only the border that closes the last shown column is drawn", async ({ page }) => {
    await openOutline(page, chain, { width: 1400 });
    await openPath(page, ["p1"]);
    const borders = await slots(page).evaluateAll((all) =>
      all.slice(1).map((slot) => getComputedStyle(slot).borderLeftColor),
    );
    expect(borders).toEqual([BORDER, BORDER, HIDDEN_BORDER]);
    await expect(page.locator(".column")).toHaveCount(2);
  });
});

test.describe("the first column's header", () => {
  for (const [path, shown] of [
    ["/home/ana/notes.backup.vrl", "notes.backup"],
    ["/home/ana/notes", "notes"],
  ] as const) {
    test(`names ${path} ${shown}`, async ({ page }) => {
      await openOutline(page, chain);
      await inStore(page, (store, file) => store.file.setCurrentFile(file), path);
      await expect(page.locator(".column[data-id=root] .column-header")).toHaveText(shown);
    });
  }

  test("shows the save time once a change has been saved", async ({ page }) => {
    await openOutline(page, chain);
    const label = page.locator(".column[data-id=root] .column-header .fa-floppy-disk");
    await expect(label).toHaveCount(0);
    await row(page, "q").locator(".item-checkbox").click();
    await expect(label).toHaveCount(1);
    await expect(page.locator(".column[data-id=root] .column-header")).toHaveText(
      /^Groceries *Today, \d\d:\d\d$/,
    );
    expect((await bridgeCalls(page)).some((call) => call.name === "atomic_write")).toBe(true);
  });
});

test.describe("the print buttons", () => {
  for (const [column, expected] of [
    ["root", ["p1", "q"]],
    ["p1", ["p2"]],
  ] as const) {
    test(`of the ${column} column print its items`, async ({ page }) => {
      await openOutline(page, chain);
      await openPath(page, ["p1", "p2"]);
      const id = column === "root" ? "root" : itemId(column);
      await page.locator(`.column[data-id="${id}"] .column-header button`).last().click();
      expect(await inStore(page, (store) => store.ui.printDialog)).toEqual({
        isOpen: true,
        firstLevelItemIds: expected.map(itemId),
      });
    });
  }
});

test("an open leaf offers to create its first child, which is then edited", async ({ page }) => {
  await openOutline(page, chain);
  await openPath(page, ["q"]);
  const column = page.locator(`.column[data-id="${itemId("q")}"]`);
  await expect(column.locator(".column-header")).toHaveText("q");
  await column.getByRole("button", { name: "Create a new item" }).click();
  await expect(column.locator(".item-container")).toHaveCount(1);
  await expect(column.locator(".item-container")).toHaveAttribute("data-state", "editing");
  await expect(column.locator(".editor")).toBeFocused();
  expect(
    await inStore(
      page,
      (store, parent) => store.pool.getItemsByParentId(parent).map((item) => item.position),
      itemId("q"),
    ),
  ).toEqual(["a0"]);
});

test("the column of a dragged item is hidden while its slot stays", async ({ page }) => {
  await openOutline(page, chain, { width: 1400 });
  await openPath(page, ["p1"]);
  await inStore(
    page,
    (store, id) => {
      const record = {
        status: "start" as const,
        isCopy: false,
        itemId: id,
        mouseDownX: 0,
        mouseDownY: 0,
      };
      const drag = {
        ...record,
        cloneOffsetX: 0,
        cloneOffsetY: 0,
        cloneWidth: 0,
        cloneHeight: 0,
        selection: [id],
      };
      store.ui.setDragging(drag);
      store.ui.setDragging({ ...drag, status: "drag" });
    },
    itemId("p1"),
  );
  await expect(page.locator(`.column[data-id="${itemId("p1")}"]`)).toBeHidden();
  await expect(slots(page)).toHaveCount(4);
  await expect(page.locator("#root > div")).toHaveClass(/cursor-grabbing/);
  await inStore(page, (store) => store.ui.setDragging(null));
  await expect(page.locator(`.column[data-id="${itemId("p1")}"]`)).toBeVisible();
  await expect(page.locator("#root > div")).not.toHaveClass(/cursor-grabbing/);
});

test("the main menu lists its entries, and Settings only writes its line", async ({ page }) => {
  await openOutline(page, chain);
  const lines: string[] = [];
  page.on("console", (message) => lines.push(message.text()));
  await page.locator(".column[data-id=root] .column-header button").first().click();
  const menu = page.getByRole("menu");
  await expect(menu.getByRole("menuitem")).toHaveText([
    "New file",
    "Open file",
    "Close file",
    "Settings",
  ]);
  await expect(menu.getByRole("separator")).toHaveCount(2);
  const icons = await menu
    .getByRole("menuitem")
    .evaluateAll((items) => items.map((item) => item.querySelector("i")?.className));
  expect(icons).toEqual(
    ["file", "folder", "file-circle-xmark", "cog"].map(
      (name) => `fa-light fa-${name} fa-fw mr-2 text-app-icon`,
    ),
  );
  const before = await inStore(page, (store) => store.pool.items.length);
  await menu.getByRole("menuitem", { name: "Settings" }).click();
  await expect(menu).toHaveCount(0);
  await expect.poll(() => lines).toContain("Settings clicked");
  expect(await inStore(page, (store) => store.pool.items.length)).toBe(before);
  expect(await inStore(page, (store) => store.file.currentFile)).toBe(DOCUMENT_PATH);
});
