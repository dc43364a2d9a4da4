// Opening a document in the real application: from the hand-over of its path to the first column
// rendered (rows in the page and laid out), against JSON.parse of the same text in the same page.
// Documents of 10,000 and 100,000 items: 100 top-level folders sharing the rest as their tasks.
// Then an item of one and of five million characters, their opens compared per character.
// Prints the ratio of the medians; asserts nothing.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { longText, longTextDocument } from "../tests/e2e/longText.mjs";
import { FOLDERS, outlineDocument } from "../tests/e2e/outlineDocument.mjs";
import { benchRounds, harnessFor, launchOnEmpty, median } from "./lib.mjs";

const harness = await harnessFor("open.mjs");

const rounds = benchRounds(5);

const folder = mkdtempSync(join(tmpdir(), "vintrel-bench-open-"));
const empty = join(folder, "empty.vrl");
writeFileSync(empty, "[]");
const sizes = [10000, 100000].map((count) => {
  const path = join(folder, `items-${count}.vrl`);
  const text = outlineDocument(count);
  writeFileSync(path, text);
  return { count, path, megabytes: Buffer.byteLength(text) / 1e6 };
});

const longTexts = [1_000_000, 5_000_000].map((length) => {
  const path = join(folder, `long-${length}.vrl`);
  // The middle of three rows holds the text, as a pasted log or a dump would.
  writeFileSync(path, longTextDocument(longText(length)));
  return { length, path };
});

// Hands a path to the page as the host's file-opened event does, and resolves with the time until
// the first column shows `rows` rows ending with `lastText`.
function openInPage(path, rows, lastText, done) {
  const firstColumnRows = () => {
    const column = document.querySelector(".column");
    return column === null ? [] : column.querySelectorAll(".item-container");
  };
  const ready = () => {
    const shown = firstColumnRows();
    if (rows === 0) return document.querySelector(".column") !== null && shown.length === 0;
    return (
      shown.length === rows && shown[rows - 1].querySelector(".editor")?.textContent === lastText
    );
  };
  let observer;
  const timer = setTimeout(() => {
    observer.disconnect();
    done({ failed: `not shown after 120 s: ${firstColumnRows().length} rows` });
  }, 120000);
  const started = performance.now();
  observer = new MutationObserver(() => {
    if (!ready()) return;
    observer.disconnect();
    clearTimeout(timer);
    // Reading a row's box makes the engine lay the column out now.
    const rowsShown = firstColumnRows();
    void rowsShown[rowsShown.length - 1]?.getBoundingClientRect().top;
    done({ ms: performance.now() - started });
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  window.vintrel.__emit("file-opened", path);
}

// Hands a path to the page and resolves with the time the page did not draw from then on: until
// the last gap of more than 50 ms between two frames, once it has drawn steadily for a second
// after `rows` rows appeared. What a user waits for, also after the rows are first laid out.
function heldByOpen(path, rows, lastText, done) {
  const started = performance.now();
  let busyUntil = started;
  let last = started;
  let shownAt = null;
  const frame = (time) => {
    if (time - last > 50) busyUntil = time;
    last = time;
    const shown = document.querySelectorAll(".column .item-container");
    const ready =
      shown.length === rows && shown[rows - 1].querySelector(".editor")?.textContent === lastText;
    if (ready && shownAt === null) shownAt = time;
    if (shownAt !== null && time - Math.max(busyUntil, shownAt) > 1000) {
      done({ ms: busyUntil - started });
      return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.vintrel.__emit("file-opened", path);
}

// Reads the document through the same native command as an open, then times JSON.parse alone.
// Also answers the time of the read, the share of an open spent before the text is in the page.
function parseInPage(path, done) {
  const reading = performance.now();
  window.vintrel.invoke("plugin:fs|read_text_file", { path }).then(
    (text) => {
      const read = performance.now() - reading;
      const started = performance.now();
      const items = JSON.parse(text);
      const ms = performance.now() - started;
      done({ ms, read, length: items.length });
    },
    (error) => done({ failed: String(error) }),
  );
}

async function run(browser, fn, ...args) {
  const answer = await browser.executeAsync(fn, ...args);
  if (answer.failed) throw new Error(answer.failed);
  return answer;
}

const app = await launchOnEmpty(harness, empty);
try {
  const { browser } = app;
  for (const { count, path, megabytes } of sizes) {
    const opens = [];
    const parses = [];
    const reads = [];
    const lastText = `Folder ${FOLDERS}`;
    for (let i = 0; i < rounds; i++) {
      // Each open starts from an open empty document, so the close before it costs nothing.
      await run(browser, openInPage, empty, 0, "");
      opens.push((await run(browser, openInPage, path, FOLDERS, lastText)).ms);
      const parsed = await run(browser, parseInPage, path);
      parses.push(parsed.ms);
      reads.push(parsed.read);
    }
    const open = median(opens);
    const parse = median(parses);
    const read = median(reads);
    console.log(
      `open ${count} items (${megabytes.toFixed(1)} MB) to first column: vintrel ${open.toFixed(0)} ms, JSON.parse ${parse.toFixed(1)} ms, ratio ${(open / parse).toFixed(1)}`,
    );
    // The page's share: from the text in the page to the first column laid out.
    console.log(
      `  of which reading the text into the page ${read.toFixed(0)} ms; the page's share ${(open - read).toFixed(0)} ms, ratio ${((open - read) / parse).toFixed(1)}`,
    );
  }
  // A very long text: the open should cost about as much per character at five million as at one.
  const longOpens = [];
  for (const { length, path } of longTexts) {
    await run(browser, openInPage, empty, 0, "");
    const { ms } = await run(browser, heldByOpen, path, 3, "Short two");
    longOpens.push({ length, ms });
    console.log(`open an item of ${length} characters, the window held: ${ms.toFixed(0)} ms`);
  }
  const [short, long] = longOpens;
  const perCharacter = long.ms / long.length / (short.ms / short.length);
  console.log(
    `  per character, ${long.length} against ${short.length}: ratio ${perCharacter.toFixed(2)}`,
  );
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
