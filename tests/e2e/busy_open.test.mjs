// A user who starts at once on a large document, while the page still does its work after the
// open: real clicks and keys (xdotool), sent as a quick hand sends them, all land in the file in
// their order, and the first save holds the document as it stood at its own commit.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, watch, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launch, toFront, waitForPage } from "./harness.mjs";
import { itemRecord, outlineDocument } from "./outlineDocument.mjs";

const STAMP = "2026-03-07T10:00:00.000Z";
const TYPED = "Typed while busy";
const leafId = (i) => `leaf${i}`.padEnd(24, "0");
// Three unfinished rows at the top, ahead of the 100 folders of 100,000 tasks.
const leaves = ["First row", "Second row", "Third row"].map((text, at) =>
  itemRecord({ id: leafId(at), position: `a${at}`, text, stamp: STAMP }),
);
const records = [...leaves, ...JSON.parse(outlineDocument(100000))];

const folder = mkdtempSync(join(tmpdir(), "vintrel-busy-open-"));
const empty = join(folder, "empty.vrl");
const path = join(folder, "large.vrl");
const byId = (list) => new Map(list.map((record) => [record.id, record]));

/** The texts of the file each time it is renamed into place, read as it lands. */
function landings() {
  const texts = [];
  const watcher = watch(folder, (event, changed) => {
    if (event !== "rename" || changed !== "large.vrl") return;
    try {
      texts.push(readFileSync(path, "utf8"));
    } catch {
      // Renamed away again at once: the next event reads it.
    }
  });
  return { texts, close: () => watcher.close() };
}

const key = (...names) => execFileSync("xdotool", ["key", "--delay", "30", ...names]);

describe("input while a large document does its work after the open", () => {
  let app;
  before(async () => {
    writeFileSync(empty, "[]");
    writeFileSync(path, JSON.stringify(records));
    app = await launch({ args: [empty] });
    await waitForPage(app.browser);
    await (await app.browser.$("button*=Create a new item")).waitForDisplayed({ timeout: 15000 });
    toFront(app);
  });
  after(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it("lands a click, a check mark, a typed text and an undo in order", async () => {
    const { browser } = app;
    const saved = landings();
    try {
      await browser.execute((path) => window.vintrel.__emit("file-opened", path), path);
      const first = await browser.$(`.item-container[data-id="${leafId(0)}"]`);
      await first.waitForDisplayed({ timeout: 120000 });
      const at = await browser.execute((row) => {
        const box = row.getBoundingClientRect();
        const left = window.screenX + (window.outerWidth - window.innerWidth);
        const top = window.screenY + (window.outerHeight - window.innerHeight);
        return [Math.round(left + box.x + box.width / 2), Math.round(top + box.y + box.height / 2)];
      }, first);
      execFileSync("xdotool", ["mousemove", String(at[0]), String(at[1])]);
      // The engine must see the pointer arrive before the press.
      await browser.waitUntil(() => browser.execute((row) => row.matches(":hover"), first), {
        timeout: 60000,
        timeoutMsg: "the pointer did not reach the first row",
      });
      execFileSync("xdotool", ["click", "1"]);
      // Finish the first row; finish the second and undo that; make a row below the second and
      // type its text.
      key("space", "Down", "space", "ctrl+z", "Insert");
      execFileSync("xdotool", ["type", "--delay", "30", TYPED]);
      key("Escape");

      const typedRows = (list) => list.filter((record) => record.text === TYPED);
      let last = null;
      await browser.waitUntil(
        () => {
          last = saved.texts.at(-1) ?? null;
          return last !== null && typedRows(JSON.parse(last)).length > 0;
        },
        { timeout: 120000, interval: 200, timeoutMsg: "the typed text did not reach the file" },
      );
      const landed = JSON.parse(last);
      const found = byId(landed);
      assert.equal(found.get(leafId(0)).finished, true, "the first row's check mark");
      assert.equal(found.get(leafId(1)).finished, false, "the undo of the second row's");
      // The typed row stands between the second and the third row, and nothing else changed.
      const typed = typedRows(landed);
      assert.equal(typed.length, 1);
      const [row] = typed;
      assert.equal(row.parent_id, "root");
      assert.ok(leaves[1].position < row.position && row.position < leaves[2].position);
      assert.equal(landed.length, records.length + 1);
      for (const record of records) {
        if (record.id === leafId(0) || record.id === leafId(1)) continue;
        assert.deepEqual(found.get(record.id), record);
      }

      // The first save is the first row's check mark alone, every other record as it was read.
      const firstSave = JSON.parse(saved.texts[0]);
      assert.equal(firstSave.length, records.length);
      const firstById = byId(firstSave);
      assert.equal(firstById.get(leafId(0)).finished, true);
      for (const record of records) {
        if (record.id === leafId(0)) continue;
        assert.deepEqual(firstById.get(record.id), record);
      }
    } finally {
      saved.close();
    }
  });
});
