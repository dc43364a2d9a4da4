// Documents in the real application: opened from a relative path on the command line, saved
// after an edit, recorded among the recent files, replaced by a second launch's document, closed
// from the main menu, and kept in the page when the file cannot be written.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binary, firstColumnTexts, homeEnv, launch, waitForPage } from "./harness.mjs";
import { documentOf, topLevelTexts } from "./outlineDocument.mjs";

const STAMP = "2026-01-05T09:30:00.000Z";

/** Waits until `read()` gives `expected`; a timeout names what was last seen, not what was there at the start. */
async function waitWithLastSeen(browser, read, expected, { timeout, interval, describe }) {
  let last;
  try {
    await browser.waitUntil(
      async () => JSON.stringify((last = await read())) === JSON.stringify(expected),
      { timeout, interval },
    );
  } catch {
    throw new Error(`${describe(JSON.stringify(last))}, not ${JSON.stringify(expected)}`);
  }
}

async function fileHolds(browser, file, expected, message) {
  await waitWithLastSeen(browser, () => topLevelTexts(file), expected, {
    timeout: 8000,
    interval: 50,
    describe: (last) => `${message}: ${file} holds ${last}`,
  });
}

async function showsRows(browser, expected, message) {
  await waitWithLastSeen(browser, () => firstColumnTexts(browser), expected, {
    timeout: 15000,
    interval: 100,
    describe: (last) => `${message}: the first column shows ${last}`,
  });
}

/**
 * Appends `suffix` to a row's text through the keyboard: select it, Enter to edit, End, type.
 * WebKitWebDriver drops the second of two equal keys in a row, so suffixes avoid doubled letters.
 */
async function appendToRow(browser, text, suffix) {
  const row = await browser.$(
    `//*[contains(@class,"item-container")]//*[contains(@class,"editor")][.="${text}"]`,
  );
  await row.click();
  await browser.keys("Enter");
  await browser.waitUntil(
    () => browser.execute(() => document.activeElement?.isContentEditable === true),
    { timeout: 5000, timeoutMsg: "the row's editor did not take the focus" },
  );
  await browser.keys("End");
  await browser.keys(suffix);
  await browser.keys("Escape");
}

/** The text of the shown notice of a failed save, or null. */
function failureNotice(browser) {
  return browser.execute(
    () =>
      [...document.querySelectorAll("li")].find((li) =>
        li.textContent.includes("The document could not be saved"),
      )?.textContent ?? null,
  );
}

function recentFiles(home) {
  try {
    const file = join(home, "data", "com.vintrel", "configuration.json");
    return JSON.parse(readFileSync(file, "utf8")).recentFiles?.value ?? null;
  } catch {
    return null;
  }
}

describe("documents named on the command line and by a second launch", () => {
  const docs = mkdtempSync(join(tmpdir(), "vintrel-docs-"));
  const plan = join(docs, "sub", "plan.vrl");
  const other = join(docs, "lists", "other.vrl");
  let app;

  before(async () => {
    mkdirSync(join(docs, "sub"));
    mkdirSync(join(docs, "lists"));
    writeFileSync(plan, documentOf(STAMP, "plan", ["Milk", "Bread"]));
    writeFileSync(other, documentOf(STAMP, "other", ["Call the plumber"]));
    // Relative to the working directory of the launch, which is not the document's folder.
    app = await launch({ args: ["sub/plan.vrl"], cwd: docs });
    await waitForPage(app.browser);
  });
  after(async () => {
    await app?.close();
    rmSync(docs, { recursive: true, force: true });
  });

  it("opens a relative path, saves an edit into that file and lists its absolute path first", async () => {
    const { browser, home } = app;
    await showsRows(browser, ["Milk", "Bread"], "after the launch");
    await appendToRow(browser, "Milk", " and tea");
    await fileHolds(browser, plan, ["Milk and tea", "Bread"], "after the edit");
    await browser.waitUntil(() => recentFiles(home)?.[0] === plan, {
      timeout: 5000,
      timeoutMsg: `recentFiles is ${JSON.stringify(recentFiles(home))}`,
    });
  });

  it("switches the window to the document of a second launch", async () => {
    const { browser, home } = app;
    const second = spawnSync(binary, ["lists/other.vrl"], {
      cwd: docs,
      env: homeEnv(home),
      timeout: 10000,
    });
    assert.equal(second.status, 0, `the second launch ended with ${second.status}`);
    await showsRows(browser, ["Call the plumber"], "after the second launch");
    await browser.waitUntil(
      () => JSON.stringify(recentFiles(home)) === JSON.stringify([other, plan]),
      { timeout: 5000, timeoutMsg: `recentFiles is ${JSON.stringify(recentFiles(home))}` },
    );
    // Opening reads the document and writes neither it nor the one it replaced.
    assert.equal(readFileSync(other, "utf8"), documentOf(STAMP, "other", ["Call the plumber"]));
    assert.deepEqual(topLevelTexts(plan), ["Milk and tea", "Bread"]);
  });

  it("returns to the start screen when the document is closed from the main menu", async () => {
    const { browser } = app;
    const before = readFileSync(other, "utf8");
    await (await browser.$("button .fa-bars")).click();
    const close = await browser.$('//*[@role="menuitem"][normalize-space()="Close file"]');
    await close.waitForDisplayed({ timeout: 5000 });
    await close.click();
    await (await browser.$("h1=No File Open")).waitForDisplayed({ timeout: 5000 });
    assert.deepEqual(await firstColumnTexts(browser), []);
    assert.equal(readFileSync(other, "utf8"), before, "closing does not write the document");
  });
});

describe("a second launch naming what is not a document file", () => {
  const docs = mkdtempSync(join(tmpdir(), "vintrel-not-files-"));
  const plan = join(docs, "plan.vrl");
  let app;

  before(async () => {
    writeFileSync(plan, documentOf(STAMP, "plan", ["Milk", "Bread"]));
    symlinkSync("/dev/zero", join(docs, "zero.vrl"));
    execFileSync("mkfifo", [join(docs, "x.vrl")]);
    app = await launch({ args: [plan] });
    await waitForPage(app.browser);
  });
  after(async () => {
    await app?.close();
    rmSync(docs, { recursive: true, force: true });
  });

  /** The text of the shown notice of a failed open, or null. */
  const openFailure = (browser) =>
    browser.execute(
      () =>
        [...document.querySelectorAll("li")].find((li) =>
          li.textContent.includes("The document could not be opened"),
        )?.textContent ?? null,
    );

  const cases = [
    { what: "a link to a device that never ends", name: "zero.vrl" },
    { what: "a named pipe nobody writes to", name: "x.vrl" },
  ];

  for (const { what, name } of cases) {
    it(`refuses ${what} at once and goes on opening documents`, async () => {
      const { browser, home } = app;
      await showsRows(browser, ["Milk", "Bread"], "before the second launch");
      const second = spawnSync(binary, [join(docs, name)], { env: homeEnv(home), timeout: 10000 });
      assert.equal(second.status, 0, `the second launch ended with ${second.status}`);
      let shown = null;
      await browser.waitUntil(async () => (shown = await openFailure(browser)) !== null, {
        timeout: 15000,
        timeoutMsg: "no notice said the document could not be opened",
      });
      assert.ok(
        shown.includes(`${name}: it is not a regular file but a device, a pipe or a socket.`),
        shown,
      );
      // The window still answers: the next document handed over opens.
      const again = spawnSync(binary, [plan], { env: homeEnv(home), timeout: 10000 });
      assert.equal(again.status, 0, `the next second launch ended with ${again.status}`);
      await showsRows(browser, ["Milk", "Bread"], "after the refusal");
    });
  }
});

describe("a document whose save fails", () => {
  const docs = mkdtempSync(join(tmpdir(), "vintrel-docs-"));
  const folder = join(docs, "shared");
  const file = join(folder, "list.vrl");
  let app;

  before(async () => {
    mkdirSync(folder);
    writeFileSync(file, documentOf(STAMP, "list", ["Milk", "Bread"]));
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
  });
  after(async () => {
    await app?.close();
    rmSync(docs, { recursive: true, force: true });
  });

  it("shows the failure, keeps the edit in the page and saves it once the folder is back", async () => {
    const { browser } = app;
    await showsRows(browser, ["Milk", "Bread"], "after the launch");
    // A file where the folder was: no write below it can succeed, not even for root.
    rmSync(folder, { recursive: true });
    writeFileSync(folder, "not a folder");

    await appendToRow(browser, "Milk", " and tea");
    let notice;
    await browser.waitUntil(async () => (notice = await failureNotice(browser)) !== null, {
      timeout: 8000,
      timeoutMsg: "no notice of the failed save",
    });
    assert.match(notice, /list\.vrl: /);
    await showsRows(browser, ["Milk and tea", "Bread"], "after the failed save");

    rmSync(folder);
    mkdirSync(folder);
    await appendToRow(browser, "Bread", " buns");
    await fileHolds(browser, file, ["Milk and tea", "Bread buns"], "after the folder came back");
    await browser.waitUntil(async () => (await failureNotice(browser)) === null, {
      timeout: 5000,
      timeoutMsg: "the failure notice stayed after a save succeeded",
    });
  });
});
