// A fast burst of typing in the real application, as a password manager or a barcode scanner
// types: every character lands in the editor and in the file in the order typed, the editing keys
// still act right after it, and one undo takes the whole typed text back. Keys go through the X
// server (xdotool), so nothing between it and the page is bypassed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { foundInstead, launch, mouseClick, toFront, until, waitForPage } from "./harness.mjs";
import { itemRecord } from "./outlineDocument.mjs";

const id = (name) => name.toLowerCase().padEnd(24, "0");
const stamp = "2026-03-07T10:00:00.000Z";
const docs = mkdtempSync(join(tmpdir(), "vintrel-typing-"));
const file = join(docs, "burst.vrl");

// 200 characters, each word numbered so that a character out of order or lost shows.
const BURST = Array.from({ length: 40 }, (_, at) => `w${String(at).padStart(2, "0")}x`)
  .join(" ")
  .padEnd(200, "z");

const pressKey = (keys) => execFileSync("xdotool", ["key", "--clearmodifiers", keys]);

function texts() {
  try {
    return JSON.parse(readFileSync(file, "utf8"))
      .filter((item) => !item.trashed)
      .sort((a, b) => (a.position < b.position ? -1 : 1))
      .map((item) => item.text);
  } catch {
    return null;
  }
}

async function fileBecomes(browser, expected, what) {
  await browser.waitUntil(() => JSON.stringify(texts()) === JSON.stringify(expected), {
    timeout: 15000,
    interval: 50,
    timeoutMsg: `${what}: the file holds ${JSON.stringify(texts())}`,
  });
}

const editorText = (browser, name) =>
  browser.execute(
    (itemId) => document.querySelector(`.item[data-id="${itemId}"] .editor`)?.textContent ?? null,
    id(name),
  );

const focusedRow = (browser) =>
  browser.execute(() => {
    const active = document.activeElement;
    return active?.classList.contains("editor") ? active.closest(".item").dataset.id : null;
  });

describe("a burst of typing in the real application", () => {
  let app;
  before(async () => {
    writeFileSync(
      file,
      JSON.stringify(
        ["Notes", "Next"].map((text, at) =>
          itemRecord({ id: id(text), position: `a${at}`, text, stamp }),
        ),
      ),
    );
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
  });
  after(async () => app?.close());
  beforeEach(() => toFront(app));

  it("lands every character in order, keeps the editing keys, and undoes as one change", async () => {
    const { browser } = app;
    const row = await browser.$(`.item[data-id="${id("Notes")}"]`);
    await row.waitForDisplayed({ timeout: 15000 });
    await mouseClick(browser, row);
    await until(
      () =>
        browser.execute(
          (itemId) =>
            document.querySelector(`.item-container[data-id="${itemId}"]`)?.dataset.state ===
            "selected",
          id("Notes"),
        ),
      () => "the click did not select the row",
    );
    pressKey("Return");
    await until(
      async () => (await focusedRow(browser)) === id("Notes"),
      foundInstead("Enter did not start editing", () => focusedRow(browser)),
    );
    // The caret goes to the end on the frame after the focus; typed keys must land after it.
    const caret = () =>
      browser.execute(() => {
        const selection = getSelection();
        if (selection === null || selection.anchorNode === null) return null;
        const before = document.createRange();
        before.setStart(document.activeElement, 0);
        before.setEnd(selection.anchorNode, selection.anchorOffset);
        return before.toString().length;
      });
    await until(
      async () => (await caret()) === 5,
      foundInstead("the caret did not go to the end", caret),
    );

    execFileSync("xdotool", ["type", "--delay", "2", ` ${BURST}`]);
    const typed = `Notes ${BURST}`;
    await until(
      async () => (await editorText(browser, "Notes")) === typed,
      foundInstead("the burst did not all reach the editor in order", () =>
        editorText(browser, "Notes"),
      ),
    );

    // Editing keys right after the burst: three BackSpaces, then ArrowDown from the last line
    // commits the text and edits the next item.
    for (let at = 0; at < 3; at++) pressKey("BackSpace");
    await until(
      async () => (await editorText(browser, "Notes")) === typed.slice(0, -3),
      foundInstead("BackSpace after the burst did not act", () => editorText(browser, "Notes")),
    );
    pressKey("Down");
    await until(
      async () => (await focusedRow(browser)) === id("Next"),
      foundInstead("ArrowDown after the burst did not move the editing", () => focusedRow(browser)),
    );
    await fileBecomes(browser, [typed.slice(0, -3), "Next"], "after the commit");
    pressKey("Escape");
    await until(
      () => browser.execute(() => document.querySelector('[data-state="editing"]') === null),
      () => "Escape did not end the editing",
    );

    // The typed text was one change: one undo takes it back, one redo brings it again.
    pressKey("ctrl+z");
    await fileBecomes(browser, ["Notes", "Next"], "after the undo");
    assert.equal(await editorText(browser, "Notes"), "Notes");
    pressKey("ctrl+y");
    await fileBecomes(browser, [typed.slice(0, -3), "Next"], "after the redo");
  });
});
