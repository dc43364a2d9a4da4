import { bridgeCalls, expect, openApp, test } from "./fakeBridge";
import { openOutline, row } from "./viewsFixture";

// The App around the views: the window shown, the start screen, the grabbing cursor of a drag.

test.describe.configure({ timeout: 60_000 });

test("without a document the start screen fills the window, which is then shown", async ({
  page,
}) => {
  await openApp(page);
  await expect(page.getByText("No File Open")).toBeVisible();
  await expect(page.locator(".columns-container")).toHaveCount(0);
  await expect
    .poll(async () => (await bridgeCalls(page)).map((call) => call.name))
    .toContain("show_window");
  const names = (await bridgeCalls(page)).map((call) => call.name);
  // The App's own call comes first, then its hooks', the document hand-over's among them.
  expect(names.indexOf("show_window")).toBeLessThan(names.indexOf("get_startup_file"));
  expect(names.filter((name) => name === "show_window").length).toBeGreaterThanOrEqual(2);
});

test("a drag shows the grabbing cursor over the whole window until it ends", async ({ page }) => {
  await openOutline(page, [
    { name: "a", text: "Apples" },
    { name: "b", text: "Bread" },
  ]);
  const app = page.locator("#root > div");
  const start = (await row(page, "a").locator(".item").boundingBox())!;
  await page.mouse.move(start.x + 40, start.y + 10);
  await page.mouse.down();
  await page.mouse.move(start.x + 40, start.y + 60, { steps: 5 });
  await expect(app).toHaveClass(/cursor-grabbing/);
  await expect(app).toHaveCSS("cursor", "grabbing");
  await page.mouse.up();
  await expect(app).not.toHaveClass(/cursor-grabbing/);
});

test("closing the document gives way to the start screen", async ({ page }) => {
  await openOutline(page, [{ name: "a", text: "Apples" }]);
  await page.locator(".column[data-id=root] .column-header button").first().click();
  await page.getByRole("menuitem", { name: "Close file" }).click();
  await expect(page.getByText("No File Open")).toBeVisible();
  await expect(page.locator(".columns-container")).toHaveCount(0);
});
