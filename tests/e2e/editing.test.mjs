// The outliner end to end in the real application: a document given at launch is edited with
// the keyboard, saved after every change, and taken back by undo one change at a time.
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launch, mouseClick, waitForPage } from "./harness.mjs";
import { itemRecord } from "./outlineDocument.mjs";

const docs = mkdtempSync(join(tmpdir(), "vintrel-edit-"));
const file = join(docs, "groceries.vrl");

/** The texts of the document's live items, in position order within their parent. */
function texts() {
  try {
    const items = JSON.parse(readFileSync(file, "utf8"));
    return items
      .filter((i) => !i.trashed)
      .sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0))
      .map((i) => i.text);
  } catch {
    return null;
  }
}

async function fileBecomes(browser, expected, message) {
  await browser.waitUntil(() => JSON.stringify(texts()) === JSON.stringify(expected), {
    timeout: 8000,
    interval: 50,
    timeoutMsg: `${message}: the file holds ${JSON.stringify(texts())}, not ${JSON.stringify(expected)}`,
  });
}

describe("editing a document in the real application", () => {
  let app;
  before(async () => {
    writeFileSync(file, "[]");
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
  });
  after(async () => app?.close());

  it("creates, types and saves two items, and undo takes the file back step by step", async () => {
    const { browser } = app;
    const create = await browser.$("button*=Create a new item");
    await create.waitForDisplayed({ timeout: 15000 });
    await create.click();
    await browser.waitUntil(
      () =>
        browser.execute(
          () =>
            document.activeElement?.isContentEditable ||
            document.activeElement?.tagName === "TEXTAREA" ||
            document.activeElement?.tagName === "INPUT",
        ),
      { timeout: 5000, timeoutMsg: "the new item's editor did not take the focus" },
    );
    await browser.keys("Milk");
    await browser.keys("Enter");
    await browser.waitUntil(
      () =>
        browser.execute(
          () =>
            document.activeElement?.isContentEditable && document.activeElement.textContent === "",
        ),
      { timeout: 5000, timeoutMsg: "the next item's editor did not take the focus" },
    );
    await browser.keys("Bread");
    await browser.keys("Escape");
    await fileBecomes(browser, ["Milk", "Bread"], "after editing");

    const steps = [["Milk", ""], ["", ""], [""], []];
    for (const expected of steps) {
      await browser.keys(["Control", "z"]);
      await fileBecomes(browser, expected, "after an undo");
    }
  });
});

describe("the item menu in the real application", () => {
  const menuDoc = join(docs, "errands.vrl");
  const stamp = "2026-03-07T10:00:00.000Z";
  let app;
  before(async () => {
    const items = ["Post office", "Bank", "Bakery"].map((text, at) =>
      itemRecord({ id: `errand${at}`.padEnd(24, "0"), position: `a${at}`, text, stamp }),
    );
    writeFileSync(menuDoc, JSON.stringify(items));
    app = await launch({ args: [menuDoc] });
    await waitForPage(app.browser);
  });
  after(async () => app?.close());

  it("trashes the selected item through the right-click menu's Delete entry", async () => {
    const { browser } = app;
    const row = await browser.$(
      '//*[contains(concat(" ", @class, " "), " item ")][.//*[@role="textbox" and text()="Bank"]]',
    );
    await row.waitForDisplayed({ timeout: 15000 });
    await mouseClick(browser, row);
    await browser.waitUntil(
      () => browser.execute(() => document.querySelector('[data-state="selected"]') !== null),
      { timeout: 5000, timeoutMsg: "the click did not select the row" },
    );
    await mouseClick(browser, row, "right");
    const entry = await browser.$('[role="menuitem"]*=Delete');
    await entry.waitForDisplayed({ timeout: 5000 });
    await mouseClick(browser, entry);
    await browser.waitUntil(
      () => {
        const items = JSON.parse(readFileSync(menuDoc, "utf8"));
        return items.find((i) => i.text === "Bank")?.trashed === true;
      },
      { timeout: 8000, interval: 50, timeoutMsg: "the file does not hold Bank as trashed" },
    );
    const live = JSON.parse(readFileSync(menuDoc, "utf8"))
      .filter((i) => !i.trashed)
      .map((i) => i.text);
    assert.deepEqual(live, ["Post office", "Bakery"]);
    assert.equal(await browser.$('[role="menu"]').isExisting(), false);
  });
});
