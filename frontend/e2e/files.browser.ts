import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import {
  bridgeCalls,
  bridgeFiles,
  emitNative,
  expect,
  openApp,
  test,
  type FakeBridgeConfig,
} from "./fakeBridge";

// The file views on a page of their own, served by the dev server from outside the page's folder.
const FILES_PAGE = "/@fs" + fileURLToPath(new URL("./pages/files.html", import.meta.url));

const item = (name: string, text: string) => ({
  id: name.padEnd(24, "0"),
  parent_id: "root",
  position: "a0",
  text,
});
const LIST = JSON.stringify([item("a", "Groceries"), item("b", "Errands")]);
const PLAN = JSON.stringify([item("c", "Plan")]);

const RECENT = ["/home/ann/Documents/Projects/Client/list.vrl", "/plan.vrl", "notes"];

function openFilesPage(page: Page, config: FakeBridgeConfig = {}) {
  return openApp(page, config, FILES_PAGE);
}

async function storedPreferences(page: Page): Promise<Record<string, unknown>> {
  return page.evaluate(
    () =>
      (window as unknown as { __bridge: { preferences: Record<string, unknown> } }).__bridge
        .preferences,
  );
}

function openFilesDialog(page: Page) {
  return page.evaluate(() =>
    (
      window as unknown as {
        __rootStore: { ui: { setCommandMenu(state: { isOpen: boolean }): void } };
      }
    ).__rootStore.ui.setCommandMenu({ isOpen: true }),
  );
}

const openDocument = (page: Page) => page.getByLabel("Open document");
const recentButtons = (page: Page) => page.getByRole("button").filter({ hasText: /\.vrl|notes/ });

test.describe("the start screen", () => {
  test("offers only the two actions when there are no recent files", async ({ page }) => {
    await openFilesPage(page);
    await expect(page.getByRole("heading", { name: "No File Open" })).toBeVisible();
    await expect(page.getByText("Create a new file or open an existing one")).toBeVisible();
    await expect(page.getByText("Actions")).toBeVisible();
    await expect(page.getByRole("button")).toHaveText(["New file", "Open file"]);
    await expect(page.getByText("Vintrel v0.1.39 linux")).toBeVisible();
  });

  test("lists the recent files newest first, with their names and shortened folders", async ({
    page,
  }) => {
    await openFilesPage(page, { preferences: { recentFiles: { value: RECENT } } });
    await expect(page.getByRole("button")).toHaveText([
      "New file",
      "Open file",
      "Clear recent files",
      "list.vrl/home/.../Client",
      "plan.vrl/plan.vrl",
      "notesnotes",
    ]);
    await expect(page.getByText("Recent files", { exact: true })).toBeVisible();
  });

  for (const [name, stored] of [
    ["a text", { value: "/docs/a.vrl" }],
    ["a list holding a number", { value: ["/docs/a.vrl", 3] }],
  ] as const) {
    test(`shows no recent files for ${name} in the preferences`, async ({ page }) => {
      await openFilesPage(page, { preferences: { recentFiles: stored } });
      await expect(page.getByText("Vintrel v0.1.39 linux")).toBeVisible();
      await expect(page.getByRole("button")).toHaveText(["New file", "Open file"]);
      expect((await storedPreferences(page)).recentFiles).toEqual(stored);
    });
  }

  test("creates a document: writes an empty one and lists it first", async ({ page }) => {
    await openFilesPage(page, {
      saveDialog: "/docs/new.vrl",
      preferences: { recentFiles: { value: ["/docs/old.vrl"] } },
    });
    await page.getByRole("button", { name: "New file" }).click();
    await expect(openDocument(page)).toHaveText("/docs/new.vrl");
    expect((await bridgeFiles(page))["/docs/new.vrl"]).toBe("[]");
    const save = (await bridgeCalls(page)).find((c) => c.name === "plugin:dialog|save");
    expect(save?.args).toEqual({
      options: { filters: [{ name: "Vintrel files", extensions: ["vrl"] }] },
    });
    await expect
      .poll(async () => (await storedPreferences(page)).recentFiles)
      .toEqual({ value: ["/docs/new.vrl", "/docs/old.vrl"] });
  });

  test("opens a recent file, and comes back on closing it", async ({ page }) => {
    await openFilesPage(page, {
      files: { "/docs/list.vrl": LIST },
      preferences: { recentFiles: { value: ["/docs/plan.vrl", "/docs/list.vrl"] } },
    });
    await page.getByRole("button", { name: /^list\.vrl/ }).click();
    await expect(openDocument(page)).toHaveText("/docs/list.vrl");
    await expect(page.getByLabel("Items")).toHaveText("2");
    await page.getByRole("button", { name: "Close file" }).click();
    await expect(recentButtons(page)).toHaveText(["list.vrl/docs", "plan.vrl/docs"]);
    expect((await bridgeCalls(page)).filter((c) => c.name === "atomic_write")).toEqual([]);
  });

  test("stays with a recent file that is gone, and keeps listing it", async ({ page }) => {
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await openFilesPage(page, { preferences: { recentFiles: { value: ["/docs/gone.vrl"] } } });
    await page.getByRole("button", { name: /^gone\.vrl/ }).click();
    await expect.poll(() => errors).toContainEqual(expect.stringMatching(/^Error during command/));
    await expect(page.getByRole("heading", { name: "No File Open" })).toBeVisible();
    await expect(recentButtons(page)).toHaveText(["gone.vrl/docs"]);
  });
});

test.describe("the Files dialog", () => {
  const config: FakeBridgeConfig = {
    files: { "/docs/list.vrl": LIST, "/docs/plan.vrl": PLAN },
    startupFile: "/docs/plan.vrl",
    preferences: { recentFiles: { value: ["/docs/plan.vrl", "/docs/list.vrl"] } },
  };

  test("opens a recent file and closes at once", async ({ page }) => {
    await openFilesPage(page, config);
    await expect(openDocument(page)).toHaveText("/docs/plan.vrl");
    await page.getByRole("button", { name: "Files" }).click();
    const dialog = page.getByRole("dialog", { name: "Files" });
    await expect(dialog).toBeVisible();
    await expect(dialog.getByText("Create or open a file")).toBeVisible();
    const box = await dialog.boundingBox();
    expect(box?.width).toBe(500);
    await dialog.getByRole("button", { name: /^list\.vrl/ }).click();
    await expect(dialog).toBeHidden();
    await expect(openDocument(page)).toHaveText("/docs/list.vrl");
    await expect
      .poll(async () => (await storedPreferences(page)).recentFiles)
      .toEqual({ value: ["/docs/list.vrl", "/docs/plan.vrl"] });
  });

  test("stays open when the recent files are cleared", async ({ page }) => {
    await openFilesPage(page, config);
    await expect(openDocument(page)).toHaveText("/docs/plan.vrl");
    await openFilesDialog(page);
    const dialog = page.getByRole("dialog", { name: "Files" });
    await dialog.getByRole("button", { name: "Clear recent files" }).click();
    await expect(dialog).toBeVisible();
    await expect(dialog.getByRole("button", { name: /file/ })).toHaveText([
      "New file",
      "Open file",
    ]);
    await expect(dialog.getByText("Recent files", { exact: true })).toBeHidden();
    await expect
      .poll(async () => (await storedPreferences(page)).recentFiles)
      .toEqual({ value: [] });
    await expect(openDocument(page)).toHaveText("/docs/plan.vrl");
  });

  test("closes from its close control and from Escape", async ({ page }) => {
    await openFilesPage(page, config);
    await expect(openDocument(page)).toHaveText("/docs/plan.vrl");
    const dialog = page.getByRole("dialog", { name: "Files" });
    await openFilesDialog(page);
    await dialog.getByRole("button", { name: "Close" }).click();
    await expect(dialog).toBeHidden();
    await openFilesDialog(page);
    await expect(dialog).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
  });

  test("closes before the open dialog answers, leaving the start screen behind it", async ({
    page,
  }) => {
    await openFilesPage(page, {
      ...config,
      openDialog: "/docs/list.vrl",
      delays: { "plugin:dialog|open": 1000 },
    });
    await expect(openDocument(page)).toHaveText("/docs/plan.vrl");
    await openFilesDialog(page);
    const dialog = page.getByRole("dialog", { name: "Files" });
    await dialog.getByRole("button", { name: "Open file" }).click();
    await expect(dialog).toBeHidden();
    await expect(page.getByRole("heading", { name: "No File Open" })).toBeVisible();
    await expect(openDocument(page)).toHaveText("/docs/list.vrl");
  });
});

test.describe("the version label", () => {
  test("shows the loading text until the host answers", async ({ page }) => {
    await openFilesPage(page, { delays: { "plugin:app|version": 4000 } });
    await expect(page.getByText("Chargement...")).toBeVisible();
    await expect(page.getByText("Vintrel v0.1.39 linux")).toBeVisible({ timeout: 10_000 });
    await expect(page.getByText("Chargement...")).toBeHidden();
  });

  for (const command of ["plugin:app|version", "plugin:app|name"]) {
    test(`falls back when ${command} fails`, async ({ page }) => {
      const errors: string[] = [];
      page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
      await openFilesPage(page, { rejections: { [command]: "not allowed" } });
      await expect(page.getByText("Application vInconnue linux")).toBeVisible();
      expect(errors).toContain(
        "Erreur lors de la récupération des informations de l'application: not allowed",
      );
    });
  }
});

test.describe("documents handed over by the host", () => {
  test("opens the document named at launch, then each one the host sends", async ({ page }) => {
    await openFilesPage(page, {
      startupFile: "/docs/list.vrl",
      files: { "/docs/list.vrl": LIST, "/docs/plan.vrl": PLAN },
    });
    await expect(openDocument(page)).toHaveText("/docs/list.vrl");
    await expect(page.getByLabel("Items")).toHaveText("2");
    await emitNative(page, "file-opened", "/docs/plan.vrl");
    await expect(openDocument(page)).toHaveText("/docs/plan.vrl");
    await expect(page.getByLabel("Items")).toHaveText("1");
    // The page says when it turns a path away, in the task that would have opened it.
    const refused = page.waitForEvent("console", (message) =>
      message.text().startsWith("❌ Not opening a document path that is not absolute:"),
    );
    await emitNative(page, "file-opened", "plan.vrl");
    await refused;
    await expect(openDocument(page)).toHaveText("/docs/plan.vrl");
    const names = (await bridgeCalls(page)).map((c) => c.name);
    expect(names.filter((n) => n === "plugin:fs|read_text_file")).toHaveLength(2);
    expect(names.filter((n) => n === "get_startup_file").length).toBeGreaterThan(0);
  });
});
