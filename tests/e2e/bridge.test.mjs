// Large payloads over the bridge of the real application: a 100,000-item document read, written
// and saved byte for byte, texts with every awkward character, calls side by side and one after
// another through the page bridge extension's shared memory, print jobs with every byte value,
// and the extension's functions out of every page script's reach.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchPrintingTo, startCups, startJobListener } from "./cups.mjs";
import { binary, invokeFromPage, launch, waitForPage } from "./harness.mjs";
import { itemRecord, outlineDocument } from "./outlineDocument.mjs";

const STAMP = "2026-01-05T09:30:00.000Z";
const PRINTER = { queue: "vintrel-bridge", name: "Bridge Receipt" };

// Controls but NUL, the two separators JavaScript once refused in literals, astral characters,
// lone surrogates of both halves, and texts that read like escapes.
const AWKWARD =
  Array.from({ length: 31 }, (_, i) => String.fromCharCode(i + 1)).join("") +
  '\u2028\u2029 😀𝄞 \ud800 x\udfff \\u00zz \\ud800 \\" \\x41 " \\';

const record = (id, text, position) => itemRecord({ id, position, text, stamp: STAMP });

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

/** The SHA-256 of a text read in the page through the document-open command, and its length. */
function digestInPage(path, done) {
  window.vintrel.invoke("plugin:fs|read_text_file", { path }).then(
    async (text) => {
      const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
      const hex = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
      done({ hex, length: text.length });
    },
    (error) => done({ failed: String(error) }),
  );
}

/** Reads `path` through the page and tells whether it equals `expected`, in the page. */
function readsBackInPage(path, expected, done) {
  window.vintrel.invoke("plugin:fs|read_text_file", { path }).then(
    (text) => done({ same: text === expected, escaped: JSON.stringify(text) }),
    (error) => done({ failed: String(error) }),
  );
}

async function fileBecomes(browser, file, test, message) {
  let text = null;
  await browser.waitUntil(
    () => {
      try {
        text = readFileSync(file, "utf8");
        return test(text);
      } catch {
        return false;
      }
    },
    { timeout: 60000, interval: 100, timeoutMsg: message },
  );
  return text;
}

/** Selects an item of the first column and toggles it with the Space key: one commit. */
async function toggleItem(browser, itemId) {
  const item = await browser.$(`.item[data-id="${itemId}"]`);
  await item.waitForDisplayed({ timeout: 60000 });
  await item.click();
  await browser.keys(" ");
}

describe("large payloads over the bridge", () => {
  let folder;
  let listener;
  let cups;
  let app;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vintrel-bridge-"));
    listener = await startJobListener();
    cups = await startCups();
    cups.addQueue(PRINTER.queue, listener.uri, PRINTER.name);
    app = await launchPrintingTo(cups, PRINTER.name, folder);
    await app.browser.setTimeout({ script: 120000 });
  });
  after(async () => {
    await app?.close();
    await cups?.stop();
    await listener?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  /** Opens a document as a hand-over does. */
  const open = (path) =>
    app.browser.execute((path) => window.vintrel.__emit("file-opened", path), path);

  it("reads, writes and saves a document of 100,000 items byte for byte", async () => {
    const { browser } = app;
    const path = join(folder, "large.vrl");
    const text = outlineDocument(100000);
    const bytes = Buffer.from(text);
    writeFileSync(path, text);

    const read = await browser.executeAsync(digestInPage, path);
    assert.deepEqual(read, { hex: sha256(bytes), length: text.length });

    const copy = join(folder, "copy.vrl");
    const written = await browser.executeAsync(
      (from, to, done) =>
        window.vintrel
          .invoke("plugin:fs|read_text_file", { path: from })
          .then((content) => window.vintrel.invoke("atomic_write", { filePath: to, content }))
          .then(
            (value) => done({ ok: true, value }),
            (error) => done({ ok: false, reason: String(error) }),
          ),
      path,
      copy,
    );
    assert.deepEqual(written, { ok: true, value: null });
    assert.ok(readFileSync(copy).equals(bytes), "the written copy differs from the document");

    await open(path);
    const first = outlineDocument.idOf(0);
    await toggleItem(browser, first);
    const saved = await fileBecomes(browser, path, (t) => t !== text, "the commit was not saved");
    const items = JSON.parse(saved);
    const expected = JSON.parse(text);
    assert.equal(items[0].finished, !expected[0].finished);
    Object.assign(expected[0], {
      finished: items[0].finished,
      finishedAt: items[0].finishedAt,
      updatedAt: items[0].updatedAt,
    });
    assert.ok(saved === JSON.stringify(expected), "the saved document differs beyond the toggle");
  });

  it("saves a document whose text holds every awkward character as the same JSON", async () => {
    const { browser } = app;
    const path = join(folder, "awkward.vrl");
    const items = [record("awkward".padEnd(24, "0"), AWKWARD, "a0")];
    writeFileSync(path, JSON.stringify(items));
    await open(path);
    await toggleItem(browser, items[0].id);
    const saved = await fileBecomes(
      browser,
      path,
      (t) => JSON.parse(t)[0].finished === true,
      "the commit was not saved",
    );
    const [item] = JSON.parse(saved);
    // A lone surrogate travels in the document as an ASCII escape, and comes back as itself.
    assert.equal(item.text, AWKWARD);
    assert.equal(saved, JSON.stringify([{ ...items[0], ...item }]));
    assert.match(saved, /\\ud800 x\\udfff/);
  });

  for (const [command, args] of [
    ["atomic_write", (filePath, content) => ({ filePath, content })],
    ["plugin:fs|write_text_file", (path, data) => ({ path, data })],
  ]) {
    it(`writes a bare text of every awkward character through ${command}`, async () => {
      const { browser } = app;
      const path = join(folder, `bare-${command.replace(/\W/g, "-")}.txt`);
      const answer = await invokeFromPage(browser, command, args(path, AWKWARD));
      assert.deepEqual(answer, { ok: true, value: null });
      // UTF-8 cannot carry a lone surrogate: each becomes U+FFFD, as the page's own encoder does.
      const wellFormed = AWKWARD.toWellFormed();
      assert.ok(readFileSync(path).equals(Buffer.from(wellFormed, "utf8")));
      const back = await browser.executeAsync(readsBackInPage, path, wellFormed);
      assert.equal(back.same, true, `read back as ${back.escaped ?? back.failed}`);
    });
  }

  it("writes a text of millions of characters whole, wherever its pieces end", async () => {
    const { browser } = app;
    // Runs of characters of one to four UTF-8 bytes, as [text, times]: an astral character's
    // halves at every other place and, one place on, at the others; and a lone half, which
    // becomes U+FFFD.
    const texts = [
      [["😀", 1_500_000]],
      [
        ["x", 1],
        ["😀", 1_500_000],
      ],
      [
        ["é", 1_200_000],
        ["中", 1_200_000],
        ["a", 1],
      ],
      [
        ["a", 2_000_000],
        ["\ud800", 1],
        ["b", 2_000_000],
      ],
    ];
    const made = (runs) => runs.map(([text, times]) => text.repeat(times)).join("");
    for (const [i, runs] of texts.entries()) {
      const path = join(folder, `pieces-${i}.txt`);
      // Made in the page: the driver would carry the text as JSON.
      const answer = await browser.executeAsync(
        (filePath, runs, done) => {
          const content = runs.map(([text, times]) => text.repeat(times)).join("");
          window.vintrel.invoke("atomic_write", { filePath, content }).then(
            (value) => done({ ok: true, value }),
            (error) => done({ ok: false, reason: String(error) }),
          );
        },
        path,
        runs,
      );
      assert.deepEqual(answer, { ok: true, value: null }, `text ${i}`);
      const expected = Buffer.from(made(runs).toWellFormed(), "utf8");
      assert.ok(readFileSync(path).equals(expected), `text ${i} differs on disk`);
    }
  });

  it("writes texts side by side and one after another, each whole and only itself", async () => {
    const { browser } = app;
    const long = outlineDocument(20000);
    const texts = [long, "[]", long.slice(0, 5000), "é".repeat(3000), "", "short"];
    const paths = texts.map((_, i) => join(folder, `side-${i}.txt`));
    // All at once: each call has its own shared memory.
    const together = await browser.executeAsync(
      (paths, texts, done) =>
        Promise.all(
          paths.map((path, i) =>
            window.vintrel.invoke("atomic_write", { filePath: path, content: texts[i] }),
          ),
        ).then(
          () => done({ ok: true }),
          (error) => done({ ok: false, reason: String(error) }),
        ),
      paths,
      texts,
    );
    assert.deepEqual(together, { ok: true });
    texts.forEach((text, i) => assert.equal(readFileSync(paths[i], "utf8"), text, `file ${i}`));
    // One after another into one file, the longest first: a reused buffer ends where its text does.
    const target = join(folder, "one-after-another.txt");
    for (const text of texts) {
      const answer = await invokeFromPage(browser, "atomic_write", {
        filePath: target,
        content: text,
      });
      assert.deepEqual(answer, { ok: true, value: null });
      assert.equal(readFileSync(target, "utf8"), text);
    }
  });

  it("keeps the extension's functions from page scripts and from every other frame", async () => {
    const { browser } = app;
    // A frame gets only its first, empty document: the window lets no frame navigate.
    const seen = await browser.execute(() => {
      const names = ["__vintrelPipeWrite", "__vintrelPipeAppend", "__vintrelPipeCall"];
      const frame = document.createElement("iframe");
      document.body.append(frame);
      const inFrame = {
        frame: names.map((name) => typeof frame.contentWindow[name]),
        frameBridge: typeof frame.contentWindow.vintrel,
      };
      frame.remove();
      return { page: names.map((name) => typeof window[name]), ...inFrame };
    });
    assert.deepEqual(seen, {
      page: ["undefined", "undefined", "undefined"],
      frame: ["undefined", "undefined", "undefined"],
      frameBridge: "undefined",
    });
  });

  for (const [what, data] of [
    ["a Uint8Array", "bytes"],
    ["a view into the middle of a larger buffer", "view"],
    ["a list of numbers", "numbers"],
  ]) {
    it(`hands a job of every byte value given as ${what} to CUPS unchanged`, async () => {
      const { browser } = app;
      const before = listener.jobs.length;
      // The job begins as every job does, with ESC @, then holds each value once.
      const bytes = [0x1b, 0x40, ...Array.from({ length: 256 }, (_, i) => i)];
      const answer = await browser.executeAsync(
        (printer, bytes, form, done) =>
          window.vintrel
            .invoke("print", {
              printer,
              data:
                form === "bytes"
                  ? Uint8Array.from(bytes)
                  : form === "view"
                    ? new Uint8Array([7, 7, 7, ...bytes, 9, 9]).subarray(3, 3 + bytes.length)
                    : bytes,
            })
            .then(
              (value) => done({ ok: true, value }),
              (error) => done({ ok: false, reason: String(error) }),
            ),
        PRINTER.name,
        bytes,
        data,
      );
      assert.deepEqual(answer, { ok: true, value: null });
      await browser.waitUntil(() => listener.jobs.length > before, {
        timeout: 15000,
        timeoutMsg: "the printer received no job",
      });
      assert.deepEqual([...listener.jobs[before]], bytes);
    });
  }
});

describe("an executable without its page bridge beside it", () => {
  it("says so in its log and in every call that needs the bridge", async () => {
    const folder = mkdtempSync(join(tmpdir(), "vintrel-alone-"));
    const program = join(folder, "vintrel");
    copyFileSync(binary, program);
    const document = join(folder, "a.vrl");
    writeFileSync(document, "[]");
    const app = await launch({ program });
    try {
      await waitForPage(app.browser);
      const answers = [];
      for (const [name, args] of [
        ["plugin:fs|read_text_file", { path: document }],
        ["atomic_write", { filePath: document, content: "[1]" }],
        ["print", { printer: "Desk", data: [0x1b, 0x40] }],
      ]) {
        answers.push(await invokeFromPage(app.browser, name, args));
      }
      assert.deepEqual(
        answers.map((answer) => answer.reason),
        ["plugin:fs|read_text_file", "atomic_write", "print"].map(
          (name) => `${name} could not reach the application: the page bridge is not loaded`,
        ),
      );
      assert.equal(readFileSync(document, "utf8"), "[]");
      const log = readFileSync(join(app.home, "state", "com.vintrel", "Vintrel.log"), "utf8");
      assert.match(
        log,
        /❌ APP - The page bridge is missing from \S*vintrel-alone-\S*\/web-extensions: documents and print jobs cannot reach the window/,
      );
    } finally {
      await app.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
