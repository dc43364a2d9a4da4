import { bridgeCalls, expect, openApp, test } from "./fakeBridge";

test("the page asks for its window to be shown once it has rendered", async ({ page }) => {
  await openApp(page);
  await expect(page.locator("#root > *").first()).toBeAttached();
  await expect
    .poll(async () => (await bridgeCalls(page)).map((c) => c.name))
    .toContain("show_window");
  await expect(page).toHaveTitle("Draftel");
});
