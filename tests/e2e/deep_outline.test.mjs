// A chain of items nested one in the other, far deeper than the engine's call stack, in the real
// application: it opens to its first column, saves an edit, refuses a copy as a checklist no text
// could hold, duplicates and saves the copy, and prints its innermost task to a CUPS queue. Each
// step's time is reported beside the test.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Key } from "webdriverio";
import { startCups, startJobListener } from "./cups.mjs";
import { chooseInDialog, dialogText, launch, waitForPage } from "./harness.mjs";
import { itemRecord } from "./outlineDocument.mjs";

// Two spaces of indent per level: the checklist of 24,000 levels would hold 576 million
// characters, more than a text can.
const DEPTH = Number(process.env.VINTREL_DEEP_CHAIN ?? 24_000);
const STAMP = "2026-01-05T09:30:00.000Z";
const DESK = { queue: "vintrel-desk", name: "Receipt Desk" };
// Generous: a loaded machine takes several seconds for what a user waits for here.
const STEP_MS = 60_000;

const idOf = (level) => `deep${String(level).padStart(20, "0")}`;

/** Level 0 at the top, each further level the only child of the one before. */
function chainDocument(depth) {
  const records = [];
  for (let level = 0; level < depth; level += 1) {
    records.push(
      itemRecord({
        id: idOf(level),
        parent_id: level === 0 ? "root" : idOf(level - 1),
        position: "a0",
        text: `Level ${level}`,
        stamp: STAMP,
      }),
    );
  }
  return JSON.stringify(records);
}

function records(file) {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return null; // between the write and the rename of a save
  }
}

/** The length of the chain that starts at the top-level record `top`. */
function chainLength(all, top) {
  const childOf = new Map(all.map((record) => [record.parent_id, record]));
  let length = 0;
  for (let at = top; at !== undefined; at = childOf.get(at.id)) length += 1;
  return length;
}

describe(`a chain ${DEPTH} levels deep in the real application`, () => {
  let app;
  let cups;
  let listener;
  let docs;
  let file;
  let launched;

  before(async () => {
    listener = await startJobListener();
    cups = await startCups();
    cups.addQueue(DESK.queue, listener.uri, DESK.name);
    docs = mkdtempSync(join(tmpdir(), "vintrel-deep-"));
    file = join(docs, "deep.vrl");
    writeFileSync(file, chainDocument(DEPTH));
    delete process.env.LPDEST;
    delete process.env.PRINTER;
    launched = Date.now();
    app = await launch({ args: [file], env: { CUPS_SERVER: cups.server } });
    await waitForPage(app.browser);
  });
  after(async () => {
    await app?.close();
    await cups?.stop();
    await listener?.close();
    if (docs) rmSync(docs, { recursive: true, force: true });
  });

  const topRow = () => app.browser.$(`.item[data-id="${idOf(0)}"]`);
  const topRowAloneSelected = () =>
    app.browser.execute(
      (id) =>
        document.querySelector(`.item-container[data-id="${id}"]`)?.dataset.state === "selected" &&
        document.querySelectorAll('.item-container[data-state="selected"]').length === 1,
      idOf(0),
    );
  // A key is meant for the top row alone: it is sent once a click has selected that row. A row
  // selected already is not clicked again: a second click on it within the double-click time, as
  // a quick test step makes, would start editing it.
  const selectTopRow = async () => {
    if (await topRowAloneSelected()) return;
    await (await topRow()).click();
    await app.browser.waitUntil(topRowAloneSelected, {
      timeout: STEP_MS,
      timeoutMsg: "the click did not select the top row",
    });
  };
  const printButton = async () => {
    const button = await app.browser.$('//div[@role="dialog"]//button[normalize-space(.)="Print"]');
    await button.waitForEnabled({ timeout: STEP_MS });
    return button;
  };
  const breadcrumbSwitch = async (on) => {
    const toggle = await app.browser.$('[role="dialog"] [aria-label="Print breadcrumb"]');
    if ((await toggle.getAttribute("aria-checked")) !== String(on)) await toggle.click();
  };

  it("opens to its first column", async (t) => {
    await (await topRow()).waitForDisplayed({ timeout: STEP_MS });
    t.diagnostic(`first row ${Date.now() - launched} ms after the launch`);
    const shown = await app.browser.execute(() =>
      [...document.querySelectorAll(".column")].map((column) =>
        [...column.querySelectorAll(".item-container .editor")].map((e) => e.textContent),
      ),
    );
    assert.deepEqual(shown, [["Level 0"]]);
  });

  it("saves an edit of its top row", async (t) => {
    const { browser } = app;
    await selectTopRow();
    await browser.keys("Enter");
    await browser.waitUntil(
      () => browser.execute(() => document.activeElement?.isContentEditable === true),
      { timeout: STEP_MS, timeoutMsg: "the row's editor did not take the focus" },
    );
    await browser.keys("End");
    const start = Date.now();
    await browser.keys(["Z", "a", "Escape"]);
    await browser.waitUntil(() => records(file)?.[0].text === "Level 0Za", {
      timeout: STEP_MS,
      interval: 100,
      timeoutMsg: `the file holds "${records(file)?.[0].text}" as the top row's text`,
    });
    t.diagnostic(`edit on disk ${Date.now() - start} ms after the keys`);
    assert.equal(records(file).length, DEPTH);
  });

  it("refuses to copy the chain as a checklist, as a failed copy is reported", async () => {
    const { browser } = app;
    await selectTopRow();
    await browser.execute(() => {
      const errors = [];
      const write = console.error;
      console.error = (...parts) => {
        errors.push(parts.map(String).join(" "));
        write(...parts);
      };
      window.consoleErrors = errors;
    });
    await browser.keys([Key.Control, "c"]);
    let errors = [];
    await browser.waitUntil(
      async () => (errors = await browser.execute(() => window.consoleErrors)).length > 0,
      { timeout: STEP_MS, timeoutMsg: "the copy reported nothing" },
    );
    assert.match(
      errors[0],
      /^Failed to copy to clipboard: Error: The checklist would hold \d+ characters, more than a text can hold: copy fewer levels$/,
    );
  });

  it("duplicates the whole chain and saves the copy", async (t) => {
    const { browser } = app;
    await selectTopRow();
    const start = Date.now();
    await browser.keys([Key.Control, "d"]);
    await browser.waitUntil(() => records(file)?.length === 2 * DEPTH, {
      timeout: STEP_MS,
      interval: 200,
      timeoutMsg: `the file holds ${records(file)?.length} items, not the chain and its copy`,
    });
    t.diagnostic(`copy on disk ${Date.now() - start} ms after Ctrl+D`);
    const all = records(file);
    const tops = all.filter((record) => record.parent_id === "root");
    assert.deepEqual(
      tops.map((record) => record.text),
      ["Level 0Za", "Level 0Za"],
    );
    assert.deepEqual(
      tops.map((record) => chainLength(all, record)),
      [DEPTH, DEPTH],
    );
  });

  it("refuses to print its innermost task with a breadcrumb taller than a picture", async () => {
    const { browser } = app;
    await selectTopRow();
    await browser.keys([Key.Control, "p"]);
    await browser.waitUntil(async () => (await dialogText(browser)) !== null, {
      timeout: STEP_MS,
      timeoutMsg: "no print dialog",
    });
    await chooseInDialog(browser, "Printer", DESK.name);
    await chooseInDialog(browser, "Option", "Recursive individual tasks");
    await breadcrumbSwitch(true);
    await (await printButton()).click();
    const alert = await browser.$('//div[@role="dialog"]//*[@role="alert"]');
    await alert.waitForDisplayed({ timeout: STEP_MS, timeoutMsg: "no failure was shown" });
    // 80 pixels a line for each ancestor, the title's line and the gaps, rounded up to 8.
    const height = Math.ceil((150 + 80 * (DEPTH - 1)) / 8) * 8;
    assert.equal(
      (await alert.getText()).trim(),
      `The ticket "Level ${DEPTH - 1}" would be ${height} pixels high, more than a picture can hold`,
    );
    assert.equal(listener.jobs.length, 0, "nothing reached the printer");
  });

  it("prints its innermost task without the breadcrumb to the printer", async (t) => {
    const { browser } = app;
    const start = Date.now();
    await breadcrumbSwitch(false);
    await browser.waitUntil(
      () => browser.execute(() => document.querySelectorAll('[role="dialog"] canvas').length === 1),
      { timeout: STEP_MS, timeoutMsg: "the preview does not show the one ticket" },
    );
    await (await printButton()).click();
    await browser.waitUntil(() => listener.jobs.length === 1 && cups.pendingJobs().length === 0, {
      timeout: STEP_MS,
      interval: 100,
      timeoutMsg: "the printer received no job",
    });
    t.diagnostic(`job at the printer ${Date.now() - start} ms after the switch`);
    // One ticket of a one-line title: its picture is 152 dots high, seven bands of 24.
    const bands = listener.jobs[0].toString("latin1").split("\x1b*!\x80\x02").length - 1;
    assert.equal(bands, 7);
  });
});
