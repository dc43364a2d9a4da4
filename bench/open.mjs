// Opening a document in the real application: from the hand-over of its path to the first column
// rendered (rows in the page and laid out), against JSON.parse of the same text in the same page.
// Documents of 10,000 and 100,000 items: 100 top-level folders sharing the rest as their tasks.
// Prints the ratio of the medians; asserts nothing.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [binary] = process.argv.slice(2);
if (!binary) throw new Error("usage: node bench/open.mjs <vintrel executable>");
process.env.VINTREL_BINARY = binary;
const { launch, waitForPage } = await import("../tests/e2e/harness.mjs");

const rounds = Number(process.env.BENCH_ROUNDS ?? 5);
const FOLDERS = 100;
const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Integer keys of the fractional order with two digits ("b00" < "b01" < ...), enough for 3,844
// siblings.
const positionOf = (i) => `b${DIGITS[Math.floor(i / 62)]}${DIGITS[i % 62]}`;
const idOf = (i) => `x${i.toString(36).padStart(23, "0")}`;

/** The document text of `count` items, written as the application writes it. */
function documentText(count) {
  const items = [];
  const day = Date.UTC(2026, 0, 5);
  const record = (n, parent, position, text) => {
    const finished = n % 3 === 0;
    const stamp = new Date(day + n * 1000).toISOString();
    items.push({
      id: idOf(n),
      parent_id: parent,
      position,
      text,
      finished,
      finishedAt: finished ? stamp : null,
      trashed: false,
      trashedAt: null,
      createdAt: stamp,
      updatedAt: stamp,
    });
  };
  for (let f = 0; f < FOLDERS; f++) record(f, "root", positionOf(f), `Folder ${f + 1}`);
  for (let n = FOLDERS; n < count; n++) {
    const folder = n % FOLDERS;
    const sibling = Math.floor((n - FOLDERS) / FOLDERS);
    record(n, idOf(folder), positionOf(sibling), `Task ${n + 1} of folder ${folder + 1}`);
  }
  return JSON.stringify(items);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const folder = mkdtempSync(join(tmpdir(), "vintrel-bench-open-"));
const empty = join(folder, "empty.vrl");
writeFileSync(empty, "[]");
const sizes = [10000, 100000].map((count) => {
  const path = join(folder, `items-${count}.vrl`);
  const text = documentText(count);
  writeFileSync(path, text);
  return { count, path, megabytes: Buffer.byteLength(text) / 1e6 };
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

// Reads the document through the same native command as an open, then times JSON.parse alone.
function parseInPage(path, done) {
  window.vintrel.invoke("plugin:fs|read_text_file", { path }).then(
    (text) => {
      const started = performance.now();
      const items = JSON.parse(text);
      const ms = performance.now() - started;
      done({ ms, length: items.length });
    },
    (error) => done({ failed: String(error) }),
  );
}

async function run(browser, fn, ...args) {
  const answer = await browser.executeAsync(fn, ...args);
  if (answer.failed) throw new Error(answer.failed);
  return answer.ms;
}

const app = await launch({ args: [empty] });
try {
  const { browser } = app;
  await waitForPage(browser);
  await browser.setTimeout({ script: 180000 });
  await (await browser.$("button*=Create a new item")).waitForDisplayed({ timeout: 15000 });
  for (const { count, path, megabytes } of sizes) {
    const opens = [];
    const parses = [];
    const lastText = `Folder ${FOLDERS}`;
    for (let i = 0; i < rounds; i++) {
      // Each open starts from an open empty document, so the close before it costs nothing.
      await run(browser, openInPage, empty, 0, "");
      opens.push(await run(browser, openInPage, path, FOLDERS, lastText));
      parses.push(await run(browser, parseInPage, path));
    }
    const open = median(opens);
    const parse = median(parses);
    console.log(
      `open ${count} items (${megabytes.toFixed(1)} MB) to first column: vintrel ${open.toFixed(0)} ms, JSON.parse ${parse.toFixed(1)} ms, ratio ${(open / parse).toFixed(1)}`,
    );
  }
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
