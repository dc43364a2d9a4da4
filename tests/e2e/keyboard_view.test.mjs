// The column follows the selection the keyboard moves, and the main menu keeps its keys: run in
// the real application under a window manager, with real X keys and a real pointer, as a user
// works it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  activateWindow,
  launch,
  mouseClick,
  startWindowManager,
  stopWindowManager,
  toFront,
  until,
  waitForPage,
} from "./harness.mjs";
import { itemRecord } from "./outlineDocument.mjs";

const ROWS = 200;
const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const idOf = (at) => `keys${String(at).padStart(20, "0")}`;
// Two-digit integer keys of the fractional order, so that the rows stand in their index order.
const positionOf = (at) => `b${DIGITS[Math.floor(at / 62)]}${DIGITS[at % 62]}`;

const docs = mkdtempSync(join(tmpdir(), "vintrel-keys-"));

function documentFile() {
  const file = join(docs, "long.vrl");
  const records = Array.from({ length: ROWS }, (_, at) =>
    itemRecord({ id: idOf(at), position: positionOf(at), text: `Row ${at + 1}` }),
  );
  writeFileSync(file, JSON.stringify(records));
  return file;
}

/** The ids of the finished items in the file, or null while it does not parse. */
function finishedInFile(file) {
  try {
    return JSON.parse(readFileSync(file, "utf8"))
      .filter((item) => item.finished)
      .map((item) => item.id)
      .sort();
  } catch {
    return null;
  }
}

/** Keys through the X server, as a keyboard types them: "Down", "End", "space", ... */
const pressKey = (keys) => execFileSync("xdotool", ["key", "--clearmodifiers", keys]);

/**
 * What the first column shows: the selected rows' indexes, the row being edited, the scroll
 * position, and for the given row whether its box stands whole inside the column's visible part
 * (the column clips the lowest part of its body).
 */
const columnState = (browser, at) =>
  browser.execute(
    (id) => {
      const column = document.querySelector('.column[data-id="root"]');
      const viewport = column.querySelector(".overscroll-contain");
      const rows = [...column.querySelectorAll(".item-container")];
      const ids = rows.map((row) => row.dataset.id);
      const index = (state) =>
        rows.filter((row) => row.dataset.state === state).map((row) => ids.indexOf(row.dataset.id));
      const row = column.querySelector(`.item-container[data-id="${id}"] .item`);
      let shown = null;
      if (row !== null) {
        const box = row.getBoundingClientRect();
        const port = viewport.getBoundingClientRect();
        const clip = column.getBoundingClientRect();
        const top = Math.max(port.top, clip.top, 0);
        const bottom = Math.min(port.top + viewport.clientHeight, clip.bottom, window.innerHeight);
        shown = {
          inside: box.top >= top - 0.5 && box.bottom <= bottom + 0.5,
          top: Math.round(box.top - top),
          bottom: Math.round(bottom - box.bottom),
        };
      }
      return {
        selected: index("selected"),
        editing: index("editing"),
        scrollTop: viewport.scrollTop,
        shown,
      };
    },
    idOf(at ?? 0),
  );

/** Waits until the row `at` alone is selected and stands whole in the column's visible part. */
async function selectedInView(browser, at, what) {
  let last;
  await until(
    async () => {
      last = await columnState(browser, at);
      return last.selected.length === 1 && last.selected[0] === at && last.shown?.inside === true;
    },
    () => `${what}: row ${at} is not selected in view (${JSON.stringify(last)})`,
    8000,
  );
}

/** Resolves after the page has drawn `count` more frames. */
const frames = (browser, count) =>
  browser.executeAsync((count, done) => {
    const step = (left) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
    step(count);
  }, count);

const rowAt = (browser, at) => browser.$(`.item-container[data-id="${idOf(at)}"] .item`);
const trigger = (browser) => browser.$('.column[data-id="root"] .column-header button');
const menuOpen = (browser) =>
  browser.execute(() => document.querySelector('[role="menu"]') !== null);
const highlighted = (browser) =>
  browser.execute(
    () => document.querySelector('[role="menuitem"][data-highlighted]')?.textContent ?? null,
  );

describe("the keyboard in a long column", () => {
  let manager;
  let app;
  let file;
  before(async () => {
    manager = await startWindowManager();
    file = documentFile();
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
    await (await rowAt(app.browser, 0)).waitForDisplayed({ timeout: 15000 });
    toFront(app);
    activateWindow();
  });
  after(async () => {
    await app?.close();
    await stopWindowManager(manager);
    rmSync(docs, { recursive: true, force: true });
  });

  it("keeps the selected row in view through Home, 30 × Down, End and Up", async () => {
    const { browser } = app;
    // The real pointer lands on the row it aims at, window frame or not.
    await mouseClick(browser, await rowAt(browser, 3));
    await selectedInView(browser, 3, "the click");
    pressKey("Home");
    await selectedInView(browser, 0, "Home");
    for (let at = 1; at <= 30; at++) {
      pressKey("Down");
      await selectedInView(browser, at, `Down number ${at}`);
    }
    pressKey("End");
    await selectedInView(browser, ROWS - 1, "End");
    for (let at = ROWS - 2; at >= ROWS - 4; at--) {
      pressKey("Up");
      await selectedInView(browser, at, "Up from the end");
    }
  });

  it("leaves the column where it is when the pointer selects a row cut by its edge", async () => {
    const { browser } = app;
    // Scrolled, as the wheel would, until a row stands across the column's lower edge with its
    // middle still shown, where the pointer clicks it.
    const at = await browser.execute(() => {
      const column = document.querySelector('.column[data-id="root"]');
      const viewport = column.querySelector(".overscroll-contain");
      const bottom = Math.min(column.getBoundingClientRect().bottom, window.innerHeight);
      const rows = [...column.querySelectorAll(".item-container .item")];
      for (let top = 1000; top < 1100; top++) {
        viewport.scrollTop = top;
        const found = rows.findIndex((row) => {
          const box = row.getBoundingClientRect();
          return box.top + box.height / 2 < bottom - 4 && box.bottom > bottom + 1;
        });
        if (found >= 0) return found;
      }
      return -1;
    });
    assert.ok(at > 0, "no row stands across the column's lower edge");
    const before = (await columnState(browser, at)).scrollTop;
    await mouseClick(browser, await rowAt(browser, at));
    await until(
      async () => (await columnState(browser, at)).selected.join() === String(at),
      async () =>
        `the click did not select row ${at}: ${JSON.stringify(await columnState(browser, at))}`,
    );
    // A reveal would scroll within the frames after the change.
    await frames(browser, 10);
    const after = await columnState(browser, at);
    assert.equal(after.scrollTop, before, "the click scrolled the column");
    assert.equal(after.shown.inside, false, "the clicked row was brought into view");
  });

  it("gives the main menu's keys to the menu alone, and the focus back when it closes", async () => {
    const { browser } = app;
    pressKey("Home");
    await selectedInView(browser, 0, "Home");
    const finished = finishedInFile(file);
    for (const chooser of ["space", "Return"]) {
      await mouseClick(browser, await trigger(browser));
      await until(
        () => menuOpen(browser),
        () => "the main menu did not open",
      );
      // Down to "Settings", which only writes a line when chosen.
      for (const entry of ["New file", "Open file", "Close file", "Settings"]) {
        pressKey("Down");
        await until(
          async () => (await highlighted(browser)) === entry,
          async () => `Down did not highlight ${entry} (found ${await highlighted(browser)})`,
        );
      }
      pressKey(chooser);
      await until(
        async () => !(await menuOpen(browser)),
        () => `${chooser} on Settings did not close the menu`,
      );
      const state = await columnState(browser, 0);
      assert.deepEqual(state.selected, [0], `the menu's keys moved the selection (${chooser})`);
      assert.deepEqual(state.editing, [], `${chooser} in the menu started editing`);
      const focused = await browser.execute(() => document.activeElement === document.body);
      assert.ok(focused, "the focus did not go back where it was before the menu opened");
    }
    // The keys work on the rows again: had the menu's Downs moved the selection, or its Space
    // finished a row, the file would not come to hold row 1 alone as newly finished.
    pressKey("Down");
    await selectedInView(browser, 1, "Down after the menu");
    pressKey("space");
    const expected = [...finished, idOf(1)].sort();
    await until(
      () => JSON.stringify(finishedInFile(file)) === JSON.stringify(expected),
      () => `the file's finished rows are ${JSON.stringify(finishedInFile(file))}`,
    );
  });

  it("moves Tab only to controls that show the focus, which keep Enter to themselves", async () => {
    const { browser } = app;
    await mouseClick(browser, await rowAt(browser, 2));
    await selectedInView(browser, 2, "the click");
    // Counted in the page: a key's release comes after its press has moved the focus.
    await browser.execute(() => {
      window.__keyUps = 0;
      document.addEventListener("keyup", () => (window.__keyUps += 1), true);
    });
    const stops = [];
    for (let press = 1; press <= 6; press++) {
      pressKey("Tab");
      await until(
        () => browser.execute((count) => window.__keyUps >= count, press),
        () => `Tab number ${press} did not reach the page`,
      );
      stops.push(
        await browser.execute(() => {
          const active = document.activeElement;
          if (active === null || active === document.body) return null;
          const look = getComputedStyle(active);
          const box = active.getBoundingClientRect();
          const marked =
            (look.outlineStyle !== "none" && parseFloat(look.outlineWidth) > 0) ||
            look.boxShadow !== "none";
          return {
            what: `${active.tagName.toLowerCase()}.${active.className.split(" ")[0]}`,
            row: active.closest(".item-container") !== null,
            marked,
            shown:
              Number(look.opacity) > 0 &&
              box.width > 0 &&
              box.top >= 0 &&
              box.bottom <= window.innerHeight,
          };
        }),
      );
    }
    const landed = stops.filter((stop) => stop !== null);
    assert.ok(landed.length > 0, "Tab reached no control");
    for (const stop of landed) {
      assert.ok(
        !stop.row && stop.marked && stop.shown,
        `Tab landed unseen: ${JSON.stringify(stop)}`,
      );
    }
    // Back to the main menu's trigger, whose Enter opens the menu and renames nothing.
    await browser.execute(() =>
      document.querySelector('.column[data-id="root"] .column-header button').focus(),
    );
    pressKey("Return");
    await until(
      () => menuOpen(browser),
      () => "Enter on the focused trigger did not open the main menu",
    );
    pressKey("Escape");
    await until(
      async () => !(await menuOpen(browser)),
      () => "Escape did not close the main menu",
    );
    const state = await columnState(browser, 2);
    assert.deepEqual(state.editing, [], "Enter on the trigger started editing the selected row");
    const back = await browser.execute(
      () =>
        document.activeElement ===
        document.querySelector('.column[data-id="root"] .column-header button'),
    );
    assert.ok(back, "the focus did not go back to the trigger");
  });
});
