import { expect, test } from "./fakeBridge";
import { inStore, itemId, openOutline, type OutlineRow } from "./viewsFixture";

// The look of a small outline, against the reference pictures kept beside this file.

test.describe.configure({ timeout: 60_000 });

const outline: OutlineRow[] = [
  {
    name: "g",
    text: "Groceries",
    children: [
      { name: "g1", text: "Milk" },
      { name: "g2", text: "Bread", finished: true },
      { name: "g3", text: "Eggs", children: [{ name: "g31", text: "Free range", finished: true }] },
      { name: "g4", text: "Olive oil, the good one from the market on Saturday morning" },
    ],
  },
  { name: "w", text: "Work", children: [{ name: "w1", text: "Report", finished: true }] },
  { name: "h", text: "Home" },
];

async function showOutline(page: Parameters<typeof openOutline>[0]) {
  await openOutline(page, outline, { width: 1050, height: 420 });
  await inStore(
    page,
    (store, [open, selected]) => {
      store.ui.openFolder(open);
      store.ui.selectedItem(selected);
      store.ui.addItemToSelection(open);
    },
    [itemId("g3"), itemId("g1")],
  );
  await page.locator("svg.path-connector").first().waitFor();
}

test("an outline with its open path", async ({ page }) => {
  await showOutline(page);
  await expect(page).toHaveScreenshot("outline.png");
});

test("the main menu", async ({ page }) => {
  await showOutline(page);
  await page.locator(".column[data-id=root] .column-header button").first().click();
  await page.getByRole("menuitem", { name: "Open file" }).hover();
  await expect(page).toHaveScreenshot("main-menu.png");
});
