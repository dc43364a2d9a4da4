// The pointer hooks and the context menu over the application's own columns and rows.
import type { Page } from "@playwright/test";
import { expect, test } from "./fakeBridge";
import { inStore, itemId, openOutline, outlineOf, type TestOutline } from "./pages/outline";

const outline: TestOutline = {
  items: outlineOf([["Alpha"], ["Beta"], ["Gamma"], ["Box"], ["Inner", "Box"]]),
  rows: "views",
};

const row = (page: Page, text: string) =>
  page.locator(".item-container").filter({ has: page.getByText(text, { exact: true }) });

/** The row's box, without the padding of its hit area. */
async function box(page: Page, text: string) {
  const found = await row(page, text).locator(".item").boundingBox();
  if (found === null) throw new Error(`no row ${text}`);
  return found;
}

async function pressAndLeave(page: Page, text: string) {
  const from = await box(page, text);
  await page.mouse.move(from.x + 60, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 80, from.y + from.height / 2 + 20, { steps: 3 });
  await expect.poll(() => inStore(page, (store) => store.ui.context)).toBe("drag");
}

const rootTexts = (page: Page) =>
  inStore(page, (store) => store.pool.getItemsByParentId("root").map((item) => item.text));

test("a press selects a row and opens its folder in the next column", async ({ page }) => {
  await openOutline(page, outline);
  await row(page, "Box").locator(".item").click();
  await expect(row(page, "Box")).toHaveAttribute("data-state", "selected");
  await expect(row(page, "Inner")).toBeVisible();
});

test("a row's zones follow its own box, and the drop moves the item there", async ({ page }) => {
  await openOutline(page, outline);
  await pressAndLeave(page, "Alpha");
  const beta = await box(page, "Beta");
  const x = beta.x + 100;
  for (const [y, state] of [
    [beta.y + 2, "dragover-before"],
    [beta.y + beta.height / 2, "dragover-in"],
    [beta.y + beta.height - 2, "dragover-after"],
  ] as const) {
    await page.mouse.move(x, y);
    await expect(row(page, "Beta")).toHaveAttribute("data-state", state);
  }
  await expect(page.locator(".drag-copy")).toBeVisible();
  await page.mouse.up();
  await expect.poll(() => rootTexts(page)).toEqual(["Beta", "Alpha", "Gamma", "Box"]);
  await expect(page.locator(".drag-copy")).toHaveCount(0);
});

for (const [text, pressX, pressY] of [
  ["Alpha", 60, 0.5],
  ["Gamma", 200, 0.2],
] as const) {
  test(`the copy of ${text} follows the pointer at the place of the press, with the row's size`, async ({
    page,
  }) => {
    await openOutline(page, outline);
    const from = await box(page, text);
    const press = { x: from.x + pressX, y: from.y + from.height * pressY };
    await page.mouse.move(press.x, press.y);
    await page.mouse.down();
    const to = { x: press.x + 40, y: press.y + 70 };
    await page.mouse.move(to.x, to.y, { steps: 3 });
    await expect(page.locator(".drag-copy")).toBeVisible();
    const copy = await page.locator(".drag-copy").boundingBox();
    // Where the press fell in the row stays under the pointer.
    const expected = [
      to.x - (press.x - from.x),
      to.y - (press.y - from.y),
      from.width,
      from.height,
    ];
    const shown = [copy?.x, copy?.y, copy?.width, copy?.height];
    shown.forEach((value, at) => expect(value).toBeCloseTo(expected[at], 0));
    await page.mouse.up();
  });
}

test("below the last row the drop goes after it; Control duplicates", async ({ page }) => {
  await openOutline(page, outline);
  await pressAndLeave(page, "Alpha");
  const last = await box(page, "Box");
  await page.mouse.move(last.x + 100, last.y + last.height + 150);
  await expect(row(page, "Box")).toHaveAttribute("data-state", "dragover-after");
  await page.keyboard.down("Control");
  await expect(page.locator(".drag-copy .fa-copy")).toBeVisible();
  await page.mouse.up();
  await page.keyboard.up("Control");
  await expect.poll(() => rootTexts(page)).toEqual(["Alpha", "Beta", "Gamma", "Box", "Alpha"]);
});

test("a double click edits the row, and a press in another row's text moves the caret there", async ({
  page,
}) => {
  await openOutline(page, outline);
  await row(page, "Beta").locator(".editor").dblclick();
  await expect(row(page, "Beta")).toHaveAttribute("data-state", "editing");
  await expect(row(page, "Beta").locator(".editor")).toBeFocused();
  await row(page, "Gamma").locator(".editor").click();
  await expect(row(page, "Gamma")).toHaveAttribute("data-state", "editing");
  await expect(row(page, "Gamma").locator(".editor")).toBeFocused();
  await page.locator(".columns-container").click({ position: { x: 200, y: 500 } });
  expect(await inStore(page, (store) => store.ui.editingItemId)).toBeNull();
});

test("the context menu marks real rows, and its column menu acts on an empty column", async ({
  page,
}) => {
  await openOutline(page, {
    ...outline,
    items: outlineOf([["Alpha"], ["Beta"], ["Empty"]]),
    selection: [itemId("alpha"), itemId("beta")],
  });
  const empty = await box(page, "Empty");
  await page.mouse.click(empty.x + 60, empty.y + empty.height / 2, { button: "right" });
  const menu = page.locator("#context-menu-container .context-menu");
  await expect(menu).toBeVisible();
  await page
    .getByRole("menuitem")
    .filter({ has: page.getByText("Copy", { exact: true }) })
    .hover();
  await expect(row(page, "Alpha")).toHaveAttribute("data-state", "context-selection");
  await expect(row(page, "Empty")).toHaveAttribute("data-state", "none");
  await page.keyboard.press("Escape");
  await expect(menu).toHaveCount(0);

  await row(page, "Empty").locator(".item").click();
  const column = page.locator(`.column[data-id="${itemId("empty")}"]`);
  await expect(column).toBeVisible();
  const area = await column.boundingBox();
  await page.mouse.click(area!.x + 100, area!.y + 200, { button: "right" });
  const create = page.getByRole("menuitem").filter({
    has: page.getByText("Create new item", { exact: true }),
  });
  await create.hover();
  expect(await inStore(page, (store) => store.ui.contextHoverType)).toBe("context-column");
  await create.click();
  await expect.poll(() => inStore(page, (store) => store.ui.editingItemId !== null)).toBe(true);
});
