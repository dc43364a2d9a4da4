// Where the main menu stands against its trigger, and how the print dialog and the start screen
// fit into the smallest window the window manager allows.
import type { Locator, Page } from "@playwright/test";
import { expect, openApp, test } from "./fakeBridge";
import { openOutline } from "./viewsFixture";

const box = async (locator: Locator) => {
  const found = await locator.boundingBox();
  if (found === null) throw new Error("not laid out");
  return found;
};

test("the main menu stands 8 px below its trigger, its arrow reaching the trigger", async ({
  page,
}) => {
  await openOutline(page, [{ name: "tea", text: "Tea" }]);
  const trigger = page.locator(".column[data-id=root] .column-header button").first();
  await trigger.click();
  const menu = page.getByRole("menu");
  await expect(menu).toBeVisible();
  const arrow = menu.locator("svg").first();
  const [at, popup, tip] = await Promise.all([box(trigger), box(menu), box(arrow)]);
  const triggerBottom = at.y + at.height;
  const middle = at.x + at.width / 2;
  // Within a pixel: the popup is placed on whole pixels.
  const near = (found: number, expected: number) =>
    expect(Math.abs(found - expected)).toBeLessThanOrEqual(1);
  near(popup.y - triggerBottom, 8);
  // The arrow's top 8 px above the popup's top edge: at the trigger.
  near(tip.y, popup.y - 8);
  near(tip.y, triggerBottom);
  // The popup is shifted off the window's left edge; the arrow still points at the trigger.
  near(tip.x + tip.width / 2, middle);
});

/** Whether the element lies wholly inside the viewport once scrolled into view in its dialog. */
async function reachable(page: Page, locator: Locator): Promise<boolean> {
  await locator.scrollIntoViewIfNeeded();
  const { x, y, width, height } = await box(locator);
  const view = page.viewportSize()!;
  return x >= 0 && y >= 0 && x + width <= view.width && y + height <= view.height;
}

test.describe("in a window of 400 × 400", () => {
  test("the print dialog stays inside it and scrolls to every control", async ({ page }) => {
    await openOutline(page, [{ name: "tea", text: "Tea" }], {
      width: 400,
      height: 400,
      bridge: { printers: [{ name: "Receipt", state: "idle", is_default: true }] },
    });
    await page.getByText("Tea", { exact: true }).click();
    await page.keyboard.press("Control+p");
    const dialog = page.getByRole("dialog");
    await expect(dialog).toBeVisible();
    const frame = await box(dialog);
    expect(frame.y).toBeGreaterThanOrEqual(0);
    expect(frame.x).toBeGreaterThanOrEqual(0);
    expect(frame.y + frame.height).toBeLessThanOrEqual(400);
    expect(frame.x + frame.width).toBeLessThanOrEqual(400);
    // Its content is taller than the window now: the dialog scrolls rather than cutting it.
    expect(await dialog.evaluate((d) => d.scrollHeight > d.clientHeight)).toBe(true);
    const controls = [
      dialog.getByRole("heading", { name: "Print" }),
      dialog.getByRole("button", { name: "Close" }),
      dialog.getByRole("button", { name: "Cancel" }),
      dialog.getByRole("button", { name: "Print", exact: true }),
    ];
    for (const control of controls) expect(await reachable(page, control)).toBe(true);
    // Back at the top, the title and the close control show as the dialog opened.
    await dialog.evaluate((d) => d.scrollTo(0, 0));
    expect(await reachable(page, dialog.getByRole("heading", { name: "Print" }))).toBe(true);
  });

  test("the start screen shows its version label whole, the card scrolling its files", async ({
    page,
  }) => {
    const recent = Array.from({ length: 8 }, (_, at) => `/home/ana/notes/list ${at}.vrl`);
    await page.setViewportSize({ width: 400, height: 400 });
    await openApp(page, { preferences: { recentFiles: { value: recent } } });
    const label = page.getByText(/^Vintrel v/);
    await expect(label).toBeVisible();
    const shown = await box(label);
    expect(shown.y).toBeGreaterThanOrEqual(0);
    expect(shown.y + shown.height).toBeLessThanOrEqual(400);
    const last = page.getByRole("button", { name: /list 7/ });
    expect(await reachable(page, last)).toBe(true);
    expect(await reachable(page, page.getByText("No File Open"))).toBe(true);
  });
});
