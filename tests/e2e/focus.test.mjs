// Where the keys go in the real application: the editor keeps them while its item is being
// edited, whatever opened or closed around it, its own undo keys undo the typing, and the print
// dialog takes them on its close control whichever road opened it. Keys are typed with real X
// input, as a keyboard does, so that nothing between the X server and the page is bypassed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, beforeEach, describe, it } from "node:test";
import { foundInstead, launch, mouseClick, toFront, until, waitForPage } from "./harness.mjs";
import { itemRecord } from "./outlineDocument.mjs";

const id = (name) => name.toLowerCase().padEnd(24, "0");
const stamp = "2026-03-07T10:00:00.000Z";

/** Records of [text, parent text] pairs, in sibling order. */
function outline(entries) {
  const counts = new Map();
  return entries.map(([text, parent]) => {
    const parentId = parent === undefined ? "root" : id(parent);
    const at = counts.get(parentId) ?? 0;
    counts.set(parentId, at + 1);
    return itemRecord({ id: id(text), parent_id: parentId, position: `a${at}`, text, stamp });
  });
}

const docs = mkdtempSync(join(tmpdir(), "vintrel-focus-"));

function documentFile(name, entries) {
  const file = join(docs, `${name}.vrl`);
  writeFileSync(file, JSON.stringify(outline(entries)));
  return file;
}

/** The texts of a parent's live children in the file, in position order. */
function childTexts(file, parent) {
  try {
    const parentId = parent === undefined ? "root" : id(parent);
    return JSON.parse(readFileSync(file, "utf8"))
      .filter((item) => item.parent_id === parentId && !item.trashed)
      .sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0))
      .map((item) => item.text);
  } catch {
    return null;
  }
}

async function fileBecomes(browser, file, parent, expected, message) {
  await browser.waitUntil(
    () => JSON.stringify(childTexts(file, parent)) === JSON.stringify(expected),
    {
      timeout: 8000,
      interval: 50,
      timeoutMsg: `${message}: the file holds ${JSON.stringify(childTexts(file, parent))}, not ${JSON.stringify(expected)}`,
    },
  );
}

/** Keys through the X server: "Escape", "ctrl+z", ... */
const pressKey = (keys) => execFileSync("xdotool", ["key", "--clearmodifiers", keys]);
const typeText = (text) => execFileSync("xdotool", ["type", "--delay", "40", text]);

const rowOf = (browser, text) => browser.$(`.item[data-id="${id(text)}"]`);

/** What holds the focus: the item id of a focused editor, the element's label, or its tag. */
const focused = (browser) =>
  browser.execute(() => {
    const active = document.activeElement;
    if (active === null) return null;
    const row = active.closest(".item");
    if (active.classList.contains("editor") && row !== null) return row.getAttribute("data-id");
    return active.getAttribute("aria-label") ?? active.tagName.toLowerCase();
  });

const focusIs = (browser, expected, what) =>
  until(
    async () => (await focused(browser)) === expected,
    foundInstead(what, () => focused(browser)),
    5000,
  );

const caretAtEnd = (browser) =>
  browser.execute(() => {
    const selection = getSelection();
    const editor = document.activeElement;
    if (selection === null || !selection.isCollapsed || !editor?.contains(selection.anchorNode))
      return false;
    const before = document.createRange();
    before.setStart(editor, 0);
    before.setEnd(selection.anchorNode, selection.anchorOffset);
    return before.toString().length === editor.textContent.length;
  });

const editorText = (browser, text) =>
  browser.execute(
    (itemId) => document.querySelector(`.item[data-id="${itemId}"] .editor`)?.textContent ?? null,
    id(text),
  );

const editorShows = (browser, item, expected, what) =>
  until(
    async () => (await editorText(browser, item)) === expected,
    foundInstead(what, () => editorText(browser, item)),
    5000,
  );

const menuShown = (browser) =>
  browser.execute(() => document.querySelector(".context-menu") !== null);

async function menuBecomes(browser, open) {
  await browser.waitUntil(async () => (await menuShown(browser)) === open, {
    timeout: 5000,
    interval: 50,
    timeoutMsg: open ? "the context menu did not open" : "the context menu did not close",
  });
}

const entry = (browser, label) =>
  browser.$(`//*[@role="menuitem"][.//*[normalize-space(.)="${label}"]]`);

/** Selects the row with a click and starts editing it with Enter, as a user does. */
async function editItem(browser, text) {
  const row = await rowOf(browser, text);
  await row.waitForDisplayed({ timeout: 15000 });
  await mouseClick(browser, row);
  await browser.waitUntil(
    () =>
      browser.execute(
        (itemId) =>
          document.querySelector(`.item-container[data-id="${itemId}"]`)?.dataset.state ===
          "selected",
        id(text),
      ),
    { timeout: 5000, timeoutMsg: `the click did not select ${text}` },
  );
  pressKey("Return");
  await focusIs(browser, id(text), `Enter did not start editing ${text}`);
  // The editor puts the caret at the end on the display frame after it takes the focus.
  await until(
    () => caretAtEnd(browser),
    foundInstead(`the caret did not go to the end of ${text}`, () =>
      browser.execute(() => getSelection()?.anchorOffset),
    ),
    5000,
  );
}

describe("the editor keeps the keys while its item is edited", () => {
  let app;
  let file;
  before(async () => {
    file = documentFile("errands", [["Bank"], ["Shop"], ["Post"], ["Stamps", "Post"]]);
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
  });
  after(async () => app?.close());
  beforeEach(() => toFront(app));
  // A case that failed half-way leaves no menu or editing behind: Escape closes the menu, and a
  // press outside every row ends the editing.
  afterEach(async () => {
    const browser = app?.browser;
    if (browser === undefined) return;
    if (await menuShown(browser)) pressKey("Escape");
    await menuBecomes(browser, false);
    if (await browser.execute(() => document.querySelector('[data-state="editing"]') !== null)) {
      await mouseClick(browser, await browser.$(".column-header span"));
    }
  });

  it("gives a new child under a closed item the focus, so typing, Enter and Escape work", async () => {
    const { browser } = app;
    const shop = await rowOf(browser, "Shop");
    await shop.waitForDisplayed({ timeout: 15000 });
    await mouseClick(browser, shop, "right");
    await menuBecomes(browser, true);
    await mouseClick(browser, await entry(browser, "Create"));
    const createChild = await entry(browser, "Create child");
    await createChild.waitForDisplayed({ timeout: 5000 });
    await mouseClick(browser, createChild);
    await menuBecomes(browser, false);
    await browser.waitUntil(
      () => browser.execute(() => document.querySelector('[data-state="editing"]') !== null),
      { timeout: 5000, timeoutMsg: "no row shows the new child being edited" },
    );
    const child = await browser.execute(
      () => document.querySelector('.item-container[data-state="editing"]').dataset.id,
    );
    await focusIs(browser, child, "the new child's editor did not take the focus");
    typeText("Milk");
    pressKey("Return");
    typeText("Jam");
    pressKey("Escape");
    await fileBecomes(browser, file, "Shop", ["Milk", "Jam"], "after typing two children");
  });

  const onRow = (browser) => rowOf(browser, "Post");
  // The middle of the first column lies below its rows, in its empty space.
  const onColumn = (browser) => browser.$('.column-content[data-id="root"]');
  const dialogShown = (browser) =>
    browser.execute(() => document.querySelector('[role="dialog"]') !== null);
  for (const [closer, target, close] of [
    ["Escape", onRow, async () => pressKey("Escape")],
    [
      "a click on an entry",
      onRow,
      async (browser) => mouseClick(browser, await entry(browser, "Copy")),
    ],
    [
      "the print dialog it opened, closed by Escape",
      onColumn,
      async (browser) => {
        await mouseClick(browser, await entry(browser, "Print"));
        await until(
          () => dialogShown(browser),
          foundInstead("the print dialog did not open", () => focused(browser)),
          5000,
        );
        pressKey("Escape");
        await until(
          async () => !(await dialogShown(browser)),
          foundInstead("the print dialog did not close", () => focused(browser)),
          5000,
        );
      },
    ],
  ]) {
    it(`takes the focus back after a right-click while editing, closed by ${closer}`, async () => {
      const { browser } = app;
      const start = (await editorText(browser, "Bank")) ?? "";
      await editItem(browser, "Bank");
      typeText(" note");
      await editorShows(browser, "Bank", `${start} note`, "typing did not reach the editor");
      await mouseClick(browser, await target(browser), "right");
      await menuBecomes(browser, true);
      await fileBecomes(
        browser,
        file,
        undefined,
        [`${start} note`, "Shop", "Post"],
        "on the right-click",
      );
      await close(browser);
      await menuBecomes(browser, false);
      await focusIs(browser, id("Bank"), "the editor did not get the focus back");
      typeText("s");
      pressKey("Escape");
      await fileBecomes(
        browser,
        file,
        undefined,
        [`${start} notes`, "Shop", "Post"],
        "after typing on",
      );
    });
  }
});

describe("the editor's own undo keys", () => {
  let app;
  let file;
  before(async () => {
    file = documentFile("kitchen", [["Tea"], ["Rice"]]);
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
  });
  after(async () => app?.close());
  beforeEach(() => toFront(app));

  it("undo and redo the typing, and the commit saves what the editor shows", async () => {
    const { browser } = app;
    await editItem(browser, "Tea");
    typeText(" cup");
    await editorShows(browser, "Tea", "Tea cup", "typing did not reach the editor");
    const steps = [
      ["ctrl+z", "Tea"],
      ["ctrl+y", "Tea cup"],
      ["ctrl+z", "Tea"],
      ["ctrl+shift+z", "Tea cup"],
    ];
    for (const [keys, expected] of steps) {
      pressKey(keys);
      await editorShows(browser, "Tea", expected, `after ${keys}`);
    }
    typeText("s");
    pressKey("ctrl+z");
    await editorShows(browser, "Tea", "Tea cup", "after undoing the last typing");
    assert.deepEqual(childTexts(file), ["Tea", "Rice"], "the editor's undo reached the document");
    pressKey("Escape");
    await fileBecomes(browser, file, undefined, ["Tea cup", "Rice"], "after the commit");
    // Outside the editor the same key undoes the document's last change.
    pressKey("ctrl+z");
    await fileBecomes(browser, file, undefined, ["Tea", "Rice"], "after undoing the commit");
  });
});

describe("the print dialog's focus", () => {
  let app;
  before(async () => {
    const file = documentFile("chores", [["Sweep"], ["Dust"]]);
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
  });
  after(async () => app?.close());
  beforeEach(() => toFront(app));

  const dialogOpen = (browser) =>
    browser.execute(() => document.querySelector('[role="dialog"]') !== null);

  afterEach(async () => {
    const browser = app?.browser;
    if (browser !== undefined && (await dialogOpen(browser))) pressKey("Escape");
  });

  const roads = [
    [
      "the column menu's Print",
      async (browser) => {
        // The middle of the first column lies below its two rows, in its empty space.
        await mouseClick(browser, await browser.$('.column-content[data-id="root"]'), "right");
        await menuBecomes(browser, true);
        await mouseClick(browser, await entry(browser, "Print"));
      },
    ],
    [
      "the header's print button",
      async (browser) => mouseClick(browser, await browser.$(".column-header button:last-child")),
    ],
    [
      "Ctrl+P",
      async (browser) => {
        await mouseClick(browser, await rowOf(browser, "Dust"));
        pressKey("ctrl+p");
      },
    ],
  ];
  for (const [road, open] of roads) {
    it(`puts the focus on the close control when opened by ${road}`, async () => {
      const { browser } = app;
      await (await rowOf(browser, "Sweep")).waitForDisplayed({ timeout: 15000 });
      await open(browser);
      await browser.waitUntil(() => dialogOpen(browser), {
        timeout: 5000,
        timeoutMsg: "the print dialog did not open",
      });
      await focusIs(browser, "Close", "the close control does not hold the focus");
      pressKey("Escape");
      await browser.waitUntil(async () => !(await dialogOpen(browser)), {
        timeout: 5000,
        timeoutMsg: "Escape did not close the dialog",
      });
    });
  }
});
