import { resolve } from "node:path";
import type { Page } from "@playwright/test";
import { expect, openApp, test, type FakeBridgeConfig } from "./fakeBridge";
import { harnessPage } from "./harnessPage";

const harnessModule = "/@fs" + resolve(import.meta.dirname, "keysHarness.tsx");

const HARNESS_PAGE = harnessPage(`import "${harnessModule}";`, '<div id="root"></div>');

// The dev server transforms the harness on demand, which takes long on a busy machine.
test.describe.configure({ timeout: 120_000 });

const id = (name: string) => name.padEnd(24, "0");

interface Record {
  id: string;
  text: string;
  position: string;
  parent_id?: string;
  finished?: boolean;
}

const OUTLINE: Record[] = [
  { id: id("a"), text: "Alpha", position: "a0" },
  { id: id("b"), text: "Beta", position: "a1" },
  { id: id("c"), text: "Gamma", position: "a2" },
  { id: id("b1"), text: "Beta one", position: "a0", parent_id: id("b") },
];

async function openHarness(page: Page, records: Record[] | null, config: FakeBridgeConfig = {}) {
  // The harness stands in for the page itself, so the fake bridge is in place before it loads.
  await page.route(
    (url) => url.pathname === "/",
    (route) => route.fulfill({ contentType: "text/html", body: HARNESS_PAGE }),
  );
  // A dev server whose dependency cache is cold bundles the harness's new dependencies and has the
  // page reload, losing what was loaded so far; the page is then loaded again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      if (attempt === 1) await openApp(page, config);
      else await page.reload();
      await page.waitForLoadState("networkidle");
      await page.waitForFunction(() => "__keys" in window, undefined, { timeout: 20_000 });
      if (records !== null) {
        await page.evaluate((given) => window.__keys.open(given), records);
        const shown = records.filter((record) => record.parent_id === undefined).length;
        await expect(page.locator(".item")).toHaveCount(shown, { timeout: 20_000 });
      }
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

const select = (page: Page, ...names: string[]) =>
  page.evaluate((ids) => window.__keys.select(ids), names.map(id));
const selection = (page: Page) =>
  page.evaluate(() => window.__keys.store.ui.selection.map((entry) => entry.replace(/0+$/, "")));
const texts = (page: Page, parent = "root") =>
  page.evaluate((given) => window.__keys.texts(given), parent);
const undoDepth = (page: Page) =>
  page.evaluate(() => window.__keys.store.transactions.undoStack.length);
const redoDepth = (page: Page) =>
  page.evaluate(() => window.__keys.store.transactions.redoStack.length);
const lastKeyPrevented = (page: Page) => page.evaluate(() => window.__keys.lastKeyPrevented());
const editingId = (page: Page) => page.evaluate(() => window.__keys.store.ui.editingItemId);

async function startEditing(page: Page, name: string) {
  await select(page, name);
  await page.keyboard.press("Enter");
  await expect(page.locator(`.item[data-id="${id(name)}"] .editor`)).toBeFocused();
}

test.describe("keys on the outline", () => {
  test("move, extend and toggle by keyboard, one command per repeated key", async ({ page }) => {
    await openHarness(page, OUTLINE);
    await select(page, "a");
    await page.keyboard.press("ArrowDown");
    expect(await selection(page)).toEqual(["b"]);
    await page.keyboard.press("ArrowRight");
    expect(await selection(page)).toEqual(["b1"]);
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Shift+ArrowDown");
    expect(await selection(page)).toEqual(["b", "c"]);
    await page.keyboard.press("Space");
    // Space finishes the selection without also paging the column down.
    expect(await lastKeyPrevented(page)).toBe(true);
    await expect(page.locator(".item[data-finished=true]")).toHaveCount(2);
    await select(page, "a");
    await page.keyboard.down("ArrowDown");
    await page.keyboard.down("ArrowDown");
    await page.keyboard.down("ArrowDown");
    await page.keyboard.up("ArrowDown");
    expect(await selection(page)).toEqual(["c"]);
  });

  test("the keys that move the selection keep their scrolling only outside selection mode", async ({
    page,
  }) => {
    await openHarness(page, OUTLINE);
    const moving = [
      "ArrowDown",
      "ArrowUp",
      "ArrowLeft",
      "ArrowRight",
      "Home",
      "End",
      "Shift+ArrowDown",
      "Shift+ArrowUp",
      "Control+ArrowDown",
      "Control+ArrowUp",
      "Control+Home",
      "Control+End",
      "Space",
    ];
    const prevented = async (keys: string[]) => {
      const found: { [key: string]: boolean | null } = {};
      for (const key of keys) {
        await page.keyboard.press(key);
        found[key] = await lastKeyPrevented(page);
      }
      return found;
    };
    const all = (keys: string[], value: boolean) =>
      Object.fromEntries(keys.map((key) => [key, value]));
    // With nothing selected the keys do nothing, and the column scrolls as the engine has it.
    expect(await prevented(moving)).toEqual(all(moving, false));
    await select(page, "b");
    expect(await prevented(moving)).toEqual(all(moving, true));
    // The editor's own caret keys stay its own.
    await startEditing(page, "a");
    const caretKeys = ["ArrowLeft", "ArrowRight", "Home", "End", "Shift+ArrowUp"];
    expect(await prevented(caretKeys)).toEqual(all(caretKeys, false));
  });

  test("Ctrl+Y redoes on Linux and Ctrl+Shift+Z does nothing", async ({ page }) => {
    await openHarness(page, OUTLINE);
    await select(page, "a");
    await page.keyboard.press("Space");
    await page.keyboard.press("Control+z");
    expect(await lastKeyPrevented(page)).toBe(true);
    expect(await redoDepth(page)).toBe(1);
    await page.keyboard.press("Control+Shift+Z");
    expect(await redoDepth(page)).toBe(1);
    await page.keyboard.press("Control+y");
    expect(await redoDepth(page)).toBe(0);
    expect(await undoDepth(page)).toBe(1);
  });

  test("Cmd+Shift+Z redoes on macOS and Ctrl+Y does nothing", async ({ page }) => {
    await openHarness(page, OUTLINE, { platform: "macos" });
    await select(page, "a");
    await page.keyboard.press("Space");
    await page.keyboard.press("Control+z");
    expect(await redoDepth(page)).toBe(0);
    await page.keyboard.press("Meta+z");
    expect(await redoDepth(page)).toBe(1);
    await page.keyboard.press("Control+y");
    expect(await redoDepth(page)).toBe(1);
    await page.keyboard.press("Meta+Shift+Z");
    expect(await redoDepth(page)).toBe(0);
  });

  test("Enter and F2 start editing; with nothing selected they do nothing", async ({ page }) => {
    await openHarness(page, OUTLINE);
    await page.keyboard.press("Enter");
    await page.keyboard.press("F2");
    expect(await editingId(page)).toBeNull();
    await select(page, "c");
    await page.keyboard.press("F2");
    expect(await lastKeyPrevented(page)).toBe(false);
    expect(await editingId(page)).toBe(id("c"));
    await expect(page.locator(`.item[data-id="${id("c")}"] .editor`)).toBeFocused();
  });

  test("keys pressed while an input method composes run no command", async ({ page }) => {
    await openHarness(page, OUTLINE);
    await select(page, "a");
    await page.evaluate(() => {
      for (const key of ["Enter", "ArrowDown", " "]) {
        document.body.dispatchEvent(
          new KeyboardEvent("keydown", { key, isComposing: true, bubbles: true, cancelable: true }),
        );
      }
    });
    expect(await selection(page)).toEqual(["a"]);
    expect(await editingId(page)).toBeNull();
    expect(await undoDepth(page)).toBe(0);
  });

  test("a modifier counts for the pointer only while held since the last focus change", async ({
    page,
  }) => {
    await openHarness(page, OUTLINE);
    await page.keyboard.down("Shift");
    expect(await page.evaluate(() => window.__keys.isHotkeyPressed("shift"))).toBe(true);
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    expect(await page.evaluate(() => window.__keys.isHotkeyPressed("shift"))).toBe(false);
    await page.keyboard.up("Shift");
    await page.keyboard.down("Control");
    await page.keyboard.up("Control");
    expect(await page.evaluate(() => window.__keys.isHotkeyPressed("ctrl"))).toBe(false);
  });
});

test.describe("keys in the inline editor", () => {
  test("only Ctrl+Enter and Ctrl+D reach the bindings; the editor keeps the other keys", async ({
    page,
  }) => {
    await openHarness(page, OUTLINE);
    await startEditing(page, "a");
    const editor = page.locator(`.item[data-id="${id("a")}"] .editor`);
    await page.keyboard.press("End");
    await page.keyboard.type(" x");
    await page.keyboard.press("Control+a");
    expect(await lastKeyPrevented(page)).toBe(false);
    expect(await page.evaluate(() => window.getSelection()?.toString())).toBe("Alpha x");
    for (const key of ["Space", "Delete", "ArrowDown", "Home", "Control+z", "F1", "Control+x"]) {
      await page.keyboard.press(key);
    }
    expect(await selection(page)).toEqual(["a"]);
    expect(await undoDepth(page)).toBe(0);
    expect(await page.evaluate(() => window.__keys.store.ui.showHelp)).toBe(false);
    await expect(editor).toBeFocused();
    await page.keyboard.press("Control+d");
    expect(await lastKeyPrevented(page)).toBe(true);
    expect(await texts(page)).toEqual(["Alpha", "Alpha", "Beta", "Gamma"]);
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => texts(page, id("a"))).toEqual([""]);
  });

  test("Enter in the editor gives two undo entries: the text first, then the new item", async ({
    page,
  }) => {
    await openHarness(page, OUTLINE);
    await startEditing(page, "b");
    await page.keyboard.press("End");
    await page.keyboard.type("!");
    await page.keyboard.press("Enter");
    await expect.poll(() => undoDepth(page)).toBe(2);
    expect(await texts(page)).toEqual(["Alpha", "Beta!", "", "Gamma"]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+z");
    expect(await texts(page)).toEqual(["Alpha", "Beta", "", "Gamma"]);
    await page.keyboard.press("Control+z");
    expect(await texts(page)).toEqual(["Alpha", "Beta", "Gamma"]);
  });
});

test.describe("the shortcut help", () => {
  test("F1 shows and hides it with a document open, and it follows the context", async ({
    page,
  }) => {
    await openHarness(page, OUTLINE);
    const panel = page.locator("div.fixed.bottom-4.right-4");
    await page.keyboard.press("F1");
    await expect(panel.getByRole("heading")).toHaveText("Shortcuts - General NavigationF1");
    await select(page, "a");
    await expect(panel.getByRole("heading")).toHaveText("Shortcuts - Selection ModeF1");
    await expect(panel.locator(".space-y-1 > div")).toHaveCount(27);
    await expect(panel.locator(".space-y-1 > div").first()).toContainText("Enter edit mode.");
    await expect(
      panel.locator(".space-y-1 > div", { hasText: "Redo the last undone action." }).locator("kbd"),
    ).toHaveText(["Ctrl", "Y"]);
    await page.keyboard.press("Enter");
    await expect(panel.getByRole("heading")).toHaveText("Shortcuts - Edit ModeF1");
    await expect(panel.locator(".space-y-1 > div").first().locator("kbd")).toHaveText(["ANY"]);
    await page.keyboard.press("F1");
    await expect(panel).toBeVisible();
    await page.keyboard.press("Escape");
    await page.keyboard.press("F1");
    await expect(panel).toHaveCount(0);
  });

  test("on macOS Redo shows the Command keys", async ({ page }) => {
    await openHarness(page, OUTLINE, { platform: "macos" });
    await select(page, "a");
    await page.keyboard.press("F1");
    await expect(
      page.locator(".space-y-1 > div", { hasText: "Redo the last undone action." }).locator("kbd"),
    ).toHaveText(["⌘", "⇧", "Z"]);
  });

  test("without a document F1 does nothing, and a shown panel still closes", async ({ page }) => {
    await openHarness(page, null);
    await page.keyboard.press("F1");
    expect(await lastKeyPrevented(page)).toBe(true);
    const panel = page.locator("div.fixed.bottom-4.right-4");
    await expect(panel).toHaveCount(0);
    await page.evaluate(() => window.__keys.store.ui.updateShowHelp(true));
    await expect(panel.getByRole("heading")).toHaveText("Shortcuts - DialogF1");
    await expect(panel).toContainText("No shortcuts available in this context");
    await panel.getByRole("button", { name: "×" }).click();
    await expect(panel).toHaveCount(0);
  });
});

declare global {
  interface Window {
    __keys: {
      store: import("../app/RootStore").RootStore;
      open(records: Record[]): void;
      select(ids: string[]): void;
      texts(parentId?: string): string[];
      lastKeyPrevented(): boolean | null;
      isHotkeyPressed(keys: string): boolean;
    };
  }
}
