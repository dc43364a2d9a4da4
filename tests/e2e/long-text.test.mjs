// Items of one and of five million characters in the real application: opening the document,
// starting the item's editing, typing into it and ending the editing each hold the window for about
// one layout of that long text, measured in the same run, and selecting it for none; per character
// the longer one costs about what the shorter one does, and each change reaches the file.
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launch, mouseClick, waitForPage } from "./harness.mjs";
import {
  answersOnceShown,
  longText,
  longTextDocument,
  longTextRowId,
  watchAnswers,
} from "./longText.mjs";

const LENGTHS = [1_000_000, 5_000_000];
const docs = mkdtempSync(join(tmpdir(), "vintrel-long-"));
const empty = join(docs, "empty.vrl");

// Page side: from now on, follow the frames the page draws. A gap of more than 50 ms between two
// frames is time the window did not answer.
function followFrames() {
  const watch = { start: performance.now(), busyUntil: performance.now(), last: performance.now() };
  window.__frames = watch;
  const frame = (time) => {
    if (window.__frames !== watch) return;
    if (time - watch.last > 50) watch.busyUntil = time;
    watch.last = time;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// Page side: once the page has drawn steadily for a second from now on, the time it was held
// since followFrames began. (A document's rows may be laid out a frame after they appear.)
function heldFor(done) {
  const watch = window.__frames;
  const called = performance.now();
  const check = () => {
    if (performance.now() - Math.max(watch.busyUntil, called) < 1000) return setTimeout(check, 100);
    window.__frames = null;
    done(watch.busyUntil - watch.start);
  };
  check();
}

async function cost(browser, act) {
  await browser.execute(followFrames);
  await act();
  return browser.executeAsync(heldFor);
}

// One layout of the column holding the long text, the unit of the costs: the time the page takes
// to lay it out again, at once, after the column narrows by a pixel. The text has no spaces, so
// the engine keeps no measured words from one layout to the next.
async function oneLayout(browser) {
  const relayout = (width) => {
    const column = document.querySelector(".column");
    const started = performance.now();
    column.style.width = width;
    void column.querySelector(".item-container:last-child").getBoundingClientRect().top;
    return performance.now() - started;
  };
  const narrower = await browser.execute(relayout, "calc(100% - 1px)");
  const back = await browser.execute(relayout, "");
  return Math.min(narrower, back);
}

const rowOf = (browser, name) => browser.$(`.item-container[data-id="${longTextRowId(name)}"]`);

// Opens a document whose middle item holds `text` and walks through its steps, each measured.
async function stepsOf(browser, file, text) {
  writeFileSync(file, longTextDocument(text));
  const costs = {};
  costs.open = await cost(browser, async () => {
    await browser.execute((path) => window.vintrel.__emit("file-opened", path), file);
    await (await rowOf(browser, "shortb")).waitForExist({ timeout: 240000 });
  });
  const layout = await oneLayout(browser);

  await mouseClick(browser, await (await rowOf(browser, "shorta")).$(".editor"));
  await browser.waitUntil(
    async () => (await (await rowOf(browser, "shorta")).getAttribute("data-state")) === "selected",
    { timeout: 10000, timeoutMsg: "the click did not select the first row" },
  );
  costs.select = await cost(browser, () => browser.keys("ArrowDown"));
  assert.equal(await (await rowOf(browser, "long")).getAttribute("data-state"), "selected");
  costs.startEditing = await cost(browser, () => browser.keys("Enter"));
  assert.equal(await (await rowOf(browser, "long")).getAttribute("data-state"), "editing");
  costs.typing = await cost(browser, () => browser.keys("Z"));
  costs.endEditing = await cost(browser, () => browser.keys("Escape"));
  assert.equal(await (await rowOf(browser, "long")).getAttribute("data-state"), "selected");
  await browser.waitUntil(() => readFileSync(file, "utf8").includes(`${text.slice(-20)}Z"`), {
    timeout: 60000,
    interval: 200,
    timeoutMsg: `the character typed into ${text.length} characters did not reach the file`,
  });
  return { layout, costs };
}

const rounded = (value) => Math.round(value * 100) / 100;

describe("items of millions of characters in the real application", () => {
  let app;
  before(async () => {
    writeFileSync(empty, "[]");
    app = await launch({ args: [empty] });
    await waitForPage(app.browser);
    await app.browser.setTimeout({ script: 300000 });
    await (await app.browser.$("button*=Create a new item")).waitForDisplayed({ timeout: 15000 });
  });
  after(async () => app?.close());

  it("costs about one layout a step, and per character what a shorter text costs", async (t) => {
    const runs = [];
    for (const length of LENGTHS) {
      runs.push({
        length,
        ...(await stepsOf(app.browser, join(docs, `long-${length}.vrl`), longText(length))),
      });
    }
    const report = runs
      .map(({ length, layout, costs }) => {
        const inLayouts = Object.entries(costs).map(
          ([step, ms]) => `${step} ${rounded(ms / layout)}`,
        );
        return `${length} characters: one layout ${Math.round(layout)} ms, in layouts ${inLayouts.join(", ")}`;
      })
      .join("; ");
    t.diagnostic(report);
    // Selecting lays nothing of the text out; each other step lays it out about once. Opening lays
    // it out for the first time, which measures every glyph and costs nearly two later layouts.
    // The budgets leave room for a loaded machine.
    const budget = { open: 4.5, select: 0.5, startEditing: 3, typing: 1.5, endEditing: 3.5 };
    for (const { layout, costs } of runs) {
      for (const [step, ms] of Object.entries(costs)) {
        assert.ok(ms / layout <= budget[step], `${step} held the window too long: ${report}`);
      }
    }
    // Per character, a step on the longer text costs at most three times as much; a step too quick
    // to measure counts as one layout of the shorter text.
    const [short, long] = runs;
    const scale = long.length / short.length;
    for (const [step, ms] of Object.entries(long.costs)) {
      const floor = Math.max(short.costs[step], short.layout);
      assert.ok(ms <= 3 * scale * floor, `${step} grew faster than the text: ${report}`);
    }
  });

  it("answers at once from the moment a long text's rows show", async () => {
    const { browser } = app;
    const length = 200_000;
    const file = join(docs, `answers-${length}.vrl`);
    writeFileSync(file, longTextDocument(longText(length)));
    const shown = `.item-container[data-id="${longTextRowId("shortb")}"]`;
    await browser.execute(watchAnswers, shown);
    await browser.execute((path) => window.vintrel.__emit("file-opened", path), file);
    // From the rows showing, a second on.
    const { longestShown: longest } = await browser.executeAsync(answersOnceShown, 1000, false);
    const layout = await oneLayout(browser);
    // Once the rows show nothing lays the text out again unasked: the page's tasks stay far below
    // one layout of it (a floor leaves room for a loaded machine's own pauses).
    const budget = Math.max(layout / 2, 200);
    assert.ok(
      longest <= budget,
      `the page was held ${Math.round(longest)} ms after the rows showed; one layout ${Math.round(layout)} ms`,
    );
  });
});
