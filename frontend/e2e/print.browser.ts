import type { Page } from "@playwright/test";
import { resolve } from "node:path";
import { decodePrintJob } from "../testing/escposDecoder";
import type { HarnessRecord } from "../testing/printDialogHarness";
import { bridgeCalls, expect, openApp, test, type FakeBridgeConfig } from "./fakeBridge";
import { harnessPage } from "./harnessPage";
import { itemId, openOutline } from "./viewsFixture";

const harnessUrl = "/@fs" + resolve(import.meta.dirname, "../testing/printDialogHarness.tsx");

// A bare page holding only the dialog's harness.
const HARNESS_PAGE = harnessPage(
  `import * as harness from "${harnessUrl}";\nwindow.__printHarness = harness;`,
);

const id = (name: string) => name.toLowerCase().padEnd(24, "0");

// House: Sweep, Kitchen (Plates, Oven), Windows; then Shop at the top.
const HOUSE: HarnessRecord[] = [
  { id: id("house"), position: "a0", text: "House" },
  { id: id("sweep"), parent_id: id("house"), position: "a0", text: "Sweep" },
  { id: id("kitchen"), parent_id: id("house"), position: "a1", text: "Kitchen" },
  { id: id("plates"), parent_id: id("kitchen"), position: "a0", text: "Plates" },
  { id: id("oven"), parent_id: id("kitchen"), position: "a1", text: "Oven" },
  { id: id("windows"), parent_id: id("house"), position: "a2", text: "Windows" },
  { id: id("shop"), position: "a1", text: "Shop" },
];

const PRINTERS: FakeBridgeConfig["printers"] = [
  { name: "Receipt E2E", state: "READY", is_default: false },
  { name: "Kitchen Printer", state: "PAUSED", is_default: true },
];

type HarnessModule = typeof import("../testing/printDialogHarness");

interface HarnessWindow {
  __print: {
    harness: HarnessModule;
    store: import("../app/RootStore").RootStore;
  };
}

async function mount(page: Page, records: HarnessRecord[], config: FakeBridgeConfig = {}) {
  await page.route(
    (url) => url.pathname === "/",
    (route) => route.fulfill({ contentType: "text/html", body: HARNESS_PAGE }),
  );
  // A dev server whose dependency cache is cold bundles the harness's new dependencies and has the
  // page reload, losing what was loaded so far; the page is then loaded again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      if (attempt === 1) await openApp(page, { printers: PRINTERS, ...config });
      else await page.reload();
      await page.waitForLoadState("networkidle");
      await page.waitForFunction(() => "__printHarness" in window, undefined, { timeout: 20_000 });
      await page.evaluate((items) => {
        const page = window as unknown as HarnessWindow & { __printHarness: HarnessModule };
        const harness = page.__printHarness;
        page.__print = { harness, store: harness.mountPrintDialog(items) };
      }, records);
      // A reload that the dev server had still in store would drop the mounted dialog.
      await page.waitForLoadState("networkidle");
      await page.waitForTimeout(500);
      if (!(await page.evaluate(() => "__print" in window))) throw new Error("the page reloaded");
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

function printCommand(page: Page, names: string[]) {
  return page.evaluate((ids) => {
    const { harness, store } = (window as unknown as HarnessWindow).__print;
    harness.openPrintDialog(store, ids);
  }, names.map(id));
}

/** A value of the dialog's root store, by its path such as "ui.context". */
function store(page: Page, path: string): Promise<unknown> {
  return page.evaluate((keys) => {
    let value: unknown = (window as unknown as HarnessWindow).__print.store;
    for (const key of keys) value = (value as Record<string, unknown>)[key];
    return value;
  }, path.split("."));
}

async function callsOf(page: Page, name: string) {
  return (await bridgeCalls(page)).filter((call) => call.name === name);
}

const LOOKING = "Looking for printers...";
/** The page's performance mark of a print's answer. */
const ANSWERED = "print job: answered";

const dialog = (page: Page) => page.getByRole("dialog", { name: "Print" });
const printerBox = (page: Page) => dialog(page).getByRole("combobox").nth(0);
const optionBox = (page: Page) => dialog(page).getByRole("combobox").nth(1);
const printButton = (page: Page) =>
  dialog(page).getByRole("button", { name: "Print", exact: true });

/** The preview's pictures as [ticket id, canvas width, canvas height], once drawn. */
function previewPictures(page: Page) {
  return dialog(page)
    .locator("[data-ticket]")
    .evaluateAll((slots) =>
      slots.map((slot) => {
        const canvas = slot.querySelector("canvas");
        return [slot.getAttribute("data-ticket"), canvas?.width ?? 0, canvas?.height ?? 0];
      }),
    );
}

async function choose(page: Page, box: ReturnType<typeof printerBox>, label: string) {
  await box.click();
  await page.getByRole("option", { name: label, exact: true }).click();
  await expect(page.getByRole("listbox")).toBeHidden();
}

test.describe("the print dialog", () => {
  // The dev server transforms the harness on demand, which takes long on a busy machine.
  test.describe.configure({ timeout: 120_000 });

  // A cold dependency cache makes the dev server bundle the harness's dependencies and reload
  // every page it serves; the first load of each worker lets that happen before any test.
  test.beforeAll(async ({ browser }) => {
    test.setTimeout(120_000);
    const page = await browser.newPage();
    await mount(page, []);
    await page.waitForTimeout(2000);
    await page.close();
  });

  test("opens for the print command, lists the printers and previews the tickets", async ({
    page,
  }) => {
    await mount(page, HOUSE);
    await printCommand(page, ["shop", "house"]);
    await expect(dialog(page)).toBeVisible();
    await expect(dialog(page).getByRole("button", { name: "Close" })).toBeFocused();
    expect(await store(page, "ui.context")).toBe("dialog");

    await printerBox(page).click();
    await expect(page.getByRole("option")).toHaveText(["Receipt E2E", "Kitchen Printer"]);
    await expect(dialog(page).getByText(LOOKING)).toHaveCount(0);
    // Not even the system's default printer is chosen for the user.
    await expect(page.getByRole("option", { selected: true })).toHaveCount(0);
    await page.getByRole("option", { name: "Receipt E2E" }).click();
    await expect(printerBox(page)).toHaveText("Receipt E2E");
    expect(await store(page, "configuration.lastPrinter")).toBe("Receipt E2E");

    await choose(page, optionBox(page), "Folder or individual task (recursive)");
    await expect(optionBox(page)).toHaveText("Folder or individual task (recursive)");
    expect(await store(page, "configuration.printOption")).toBe("folder_or_task_recursive");

    await expect
      .poll(() => previewPictures(page))
      .toEqual([
        [id("shop"), 640, 152],
        [id("house"), 640, 312],
        [id("kitchen"), 640, 392],
      ]);
    await expect(dialog(page).getByText("Nothing to print")).toHaveCount(0);
    expect(await page.evaluate(() => document.fonts.check("bold 70px Arial", "Kitchen"))).toBe(
      true,
    );
    expect((await callsOf(page, "get_all_printers")).length).toBe(1);

    await dialog(page).getByRole("switch", { name: "Print breadcrumb" }).click();
    expect(await store(page, "configuration.printBreadcrumb")).toBe(false);
    await expect
      .poll(async () => (await previewPictures(page))[2])
      .toEqual([id("kitchen"), 640, 312]);
  });

  test("prints every ticket as one job to the chosen printer, then closes", async ({ page }) => {
    await mount(page, HOUSE);
    await printCommand(page, ["shop", "house"]);
    await choose(page, printerBox(page), "Receipt E2E");
    await choose(page, optionBox(page), "Folder or individual task (recursive)");
    await expect(printButton(page)).toBeEnabled();
    await printButton(page).click();
    await expect(dialog(page)).toBeHidden();
    expect(await store(page, "ui.printDialog")).toEqual({ isOpen: false });

    const [call] = await callsOf(page, "print");
    expect(call.args.printer).toBe("Receipt E2E");
    const tickets = decodePrintJob(call.args.data as number[]);
    expect(tickets.map((ticket) => ticket.bandCount)).toEqual([7, 13, 17]);
    // Shop's title stands on the baseline at 50; nothing is drawn below its line.
    const shop = tickets[0];
    const dotsIn = (fromRow: number, toRow: number) =>
      shop.dots.subarray(fromRow * 640, toRow * 640).reduce((sum, dot) => sum + dot, 0);
    expect(dotsIn(0, 70)).toBeGreaterThan(500);
    expect(dotsIn(80, 168)).toBe(0);
  });

  test("draws the same job in the ticket workers as on the page, byte for byte", async ({
    page,
  }) => {
    const words = "Étiquette Ωμέγα Привет שָׁלוֹם 漢字 🙂 Tiếng Việt ﬁ ½ € →";
    await mount(page, [
      { id: id("pantry"), position: "a0", text: "Pantry — shelves" },
      { id: id("jars"), parent_id: id("pantry"), position: "a0", text: words },
      { id: id("long"), parent_id: id("jars"), position: "a0", text: `${words} `.repeat(4) },
      { id: id("lid"), parent_id: id("jars"), position: "a1", text: "Lid ✓" },
      { id: id("alone"), position: "a1", text: "W".repeat(120) },
    ]);
    const drawn = await page.evaluate(
      async (ids) => {
        const { harness, store } = (window as unknown as HarnessWindow).__print;
        return harness.drawnBothWays(store, ids);
      },
      [id("jars"), id("long"), id("alone")],
    );
    expect(drawn.inWorkers).not.toBeNull();
    expect(decodePrintJob(drawn.onPage).length).toBe(3);
    expect(drawn.inWorkers).toEqual(drawn.onPage);
  });

  test("stays open and shows why when the print is refused", async ({ page }) => {
    const failure = "Printer 'Receipt E2E' not found in system";
    await mount(page, HOUSE, { rejections: { print: failure } });
    await printCommand(page, ["shop"]);
    await choose(page, printerBox(page), "Receipt E2E");
    await expect(printButton(page)).toBeEnabled();
    await printButton(page).click();
    await expect(dialog(page).getByRole("alert")).toHaveText(failure);
    await expect(dialog(page)).toBeVisible();
    await expect(printButton(page)).toBeEnabled();
    await expect(dialog(page).getByRole("button", { name: "Cancel" })).toBeEnabled();
  });

  test("shows a stored option outside the list as it stands, and chooses one by typing", async ({
    page,
  }) => {
    await mount(page, HOUSE);
    await page.evaluate(() => {
      const { harness, store: root } = (window as unknown as HarnessWindow).__print;
      harness.setPreference(root, "printOption", "by_colour");
    });
    await printCommand(page, ["shop"]);
    await expect(optionBox(page)).toHaveText("by_colour");
    await optionBox(page).click();
    await expect(page.getByRole("option")).toHaveCount(4);
    await expect(page.getByRole("option", { selected: true })).toHaveCount(0);
    await page.keyboard.press("Escape");
    await expect(dialog(page)).toBeVisible();
    await optionBox(page).focus();
    await page.keyboard.type("Rec");
    await expect(optionBox(page)).toHaveText("Recursive individual tasks");
    expect(await store(page, "configuration.printOption")).toBe("individual_recursive");
  });

  test("says when there is nothing to print and keeps Print disabled", async ({ page }) => {
    await mount(page, HOUSE);
    await printCommand(page, ["house"]);
    await expect(dialog(page).getByText("Nothing to print")).toBeVisible();
    await expect(printButton(page)).toBeDisabled();
    await choose(page, optionBox(page), "Recursive individual tasks");
    await expect(dialog(page).getByText("Nothing to print")).toBeHidden();
    await expect(printButton(page)).toBeEnabled();
  });

  test("warns of a large print above 200 lines only", async ({ page }) => {
    test.slow();
    // A folder of 199 tasks makes 200 lines on its ticket; one more task makes 201.
    const tasks = (folder: string, count: number): HarnessRecord[] => [
      { id: id(folder), position: folder === "big" ? "a1" : "a0", text: folder },
      ...Array.from({ length: count }, (_, at) => ({
        id: id(`${folder}x${String(at).padStart(3, "0")}`),
        parent_id: id(folder),
        position: "a" + at.toString(36).padStart(2, "0"),
        text: `Task ${at}`,
      })),
    ];
    await mount(page, [...tasks("small", 199), ...tasks("big", 200)]);
    const warning = dialog(page).getByText("You are about to print a large number of items.");
    for (const [folder, shown] of [
      ["small", false],
      ["big", true],
    ] as const) {
      await printCommand(page, [folder]);
      await choose(page, optionBox(page), "Folder or individual task (non-recursive)");
      await expect(printButton(page)).toBeEnabled();
      await expect(warning).toHaveCount(shown ? 1 : 0);
      await dialog(page).getByRole("button", { name: "Cancel" }).click();
      await expect(dialog(page)).toBeHidden();
    }
  });

  const NO_ANSWER = "The print system did not answer, so no printers could be listed.";
  const listingStates = [
    {
      state: "says it is looking while the list is on its way",
      config: { delays: { get_all_printers: 60_000 } },
      shown: LOOKING,
      hidden: NO_ANSWER,
    },
    {
      state: "says the print system did not answer when the list fails",
      config: { rejections: { get_all_printers: NO_ANSWER } },
      shown: NO_ANSWER,
      hidden: LOOKING,
    },
  ];
  for (const { state, config, shown, hidden } of listingStates) {
    test(`${state}, and still prints to the stored printer`, async ({ page }) => {
      await mount(page, HOUSE, {
        ...config,
        preferences: { lastPrinter: { value: "Receipt E2E" } },
      });
      await printCommand(page, ["shop"]);
      await expect(dialog(page).getByText(shown)).toBeVisible();
      await expect(dialog(page).getByText(hidden)).toHaveCount(0);
      await expect(printerBox(page)).toHaveText("Receipt E2E");
      // An open list with nothing in it, which Escape closes.
      await printerBox(page).click();
      await expect(page.getByRole("listbox")).toBeAttached();
      await expect(page.getByRole("option")).toHaveCount(0);
      await page.keyboard.press("Escape");
      await expect(page.getByRole("listbox")).toHaveCount(0);
      await expect(dialog(page)).toBeVisible();
      await expect(printButton(page)).toBeEnabled();
      await printButton(page).click();
      await expect(dialog(page)).toBeHidden();
      expect((await callsOf(page, "print")).map((call) => call.args.printer)).toEqual([
        "Receipt E2E",
      ]);
    });
  }

  test("closes by Cancel, the close control and Escape, and asks for printers at each opening", async ({
    page,
  }) => {
    await mount(page, HOUSE);
    const closers = [
      () => dialog(page).getByRole("button", { name: "Cancel" }).click(),
      () => dialog(page).getByRole("button", { name: "Close" }).click(),
      () => page.keyboard.press("Escape"),
    ];
    for (const close of closers) {
      await printCommand(page, ["shop"]);
      await expect(dialog(page)).toBeVisible();
      await close();
      await expect(dialog(page)).toBeHidden();
      expect(await store(page, "ui.printDialog")).toEqual({ isOpen: false });
    }
    expect((await callsOf(page, "get_all_printers")).length).toBe(3);
  });

  test("keeps the moving keys inside the dialog", async ({ page }) => {
    await mount(page, HOUSE);
    await page.evaluate(() => {
      const seen: string[] = [];
      document.addEventListener("keydown", (event) => seen.push(event.key));
      (window as unknown as { seen: string[] }).seen = seen;
    });
    await printCommand(page, ["shop"]);
    await expect(dialog(page).getByRole("button", { name: "Close" })).toBeFocused();
    for (const key of ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "x"])
      await page.keyboard.press(key);
    expect(await page.evaluate(() => (window as unknown as { seen: string[] }).seen)).toEqual([
      "x",
    ]);
  });

  test("a print still under way when the dialog is closed does not close the next opening", async ({
    page,
  }) => {
    await mount(page, HOUSE, { delays: { print: 1500 } });
    await printCommand(page, ["shop"]);
    await choose(page, printerBox(page), "Receipt E2E");
    await expect(printButton(page)).toBeEnabled();
    await printButton(page).click();
    await expect(dialog(page).getByRole("button", { name: "Printing..." })).toBeDisabled();
    await expect(dialog(page).getByRole("button", { name: "Cancel" })).toBeDisabled();
    await page.keyboard.press("Escape");
    await expect(dialog(page)).toBeHidden();

    await printCommand(page, ["house"]);
    await expect(dialog(page)).toBeVisible();
    await expect(dialog(page).getByRole("button", { name: "Print", exact: true })).toBeVisible({
      timeout: 5000,
    });
    // The page marks the first print's answer; what that answer closes, it closes in the same task.
    await page.waitForFunction((mark) => performance.getEntriesByName(mark).length > 0, ANSWERED);
    expect(await store(page, "ui.printDialog.isOpen")).toBe(true);
    await expect(dialog(page)).toBeVisible();
    expect((await callsOf(page, "print")).length).toBe(1);
  });
});

test.describe("in the application", () => {
  test.describe.configure({ timeout: 120_000 });

  test("Ctrl+P prints the selection and the dialog closes", async ({ page }) => {
    await openOutline(
      page,
      [
        { name: "house", text: "House", children: [{ name: "sweep", text: "Sweep" }] },
        { name: "shop", text: "Shop" },
      ],
      { bridge: { printers: PRINTERS, preferences: { lastPrinter: { value: "Receipt E2E" } } } },
    );
    await page.getByText("Shop", { exact: true }).click();
    await page.keyboard.press("Control+p");
    await expect(dialog(page)).toBeVisible();
    await expect(printerBox(page)).toHaveText("Receipt E2E");
    await expect.poll(() => previewPictures(page)).toEqual([[itemId("shop"), 640, 152]]);
    await printButton(page).click();
    await expect(dialog(page)).toBeHidden();
    const [call] = await callsOf(page, "print");
    expect(call.args.printer).toBe("Receipt E2E");
    expect(decodePrintJob(call.args.data as number[]).map((ticket) => ticket.bandCount)).toEqual([
      7,
    ]);
  });
});
