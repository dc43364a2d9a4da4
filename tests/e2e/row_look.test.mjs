// A row under the real pointer in the real engine: its check box's hover ring fades in and out over
// 200 ms, and is drawn only meanwhile, so that no row away from the pointer keeps a layer of its own.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  foundInstead,
  launch,
  pointerOver,
  startWindowManager,
  stopWindowManager,
  toFront,
  until,
  waitForPage,
} from "./harness.mjs";
import { itemRecord } from "./outlineDocument.mjs";

const id = (name) => name.padEnd(24, "0");
const docs = mkdtempSync(join(tmpdir(), "vintrel-look-"));

// From now on, each start and end of an animation or transition of the rings drawn over the rows'
// check boxes, as "event name", with whether the ring was drawn at that moment.
const watchRings = (browser) =>
  browser.execute(() => {
    const log = [];
    window.__rings = log;
    for (const type of ["animationstart", "animationend", "transitionstart", "transitionend"]) {
      document.addEventListener(type, (event) => {
        if (event.pseudoElement !== "::after") return;
        const what = event.animationName ?? event.propertyName;
        const drawn = getComputedStyle(event.target, "::after").display;
        log.push(`${type} ${what} ${drawn}`);
      });
    }
  });
const ringEvents = (browser) => browser.execute(() => window.__rings.slice());

// How the ring over the row's check box is drawn now, and the lengths of its fades.
const ringOf = (browser, name) =>
  browser.execute((itemId) => {
    const picture = document.querySelector(`.item-container[data-id="${itemId}"] .check-picture`);
    const ring = getComputedStyle(picture, "::after");
    return `${ring.display} ${ring.animationDuration} ${ring.transitionDuration}`;
  }, id(name));

const ringEventsAre = (browser, expected, what) =>
  until(
    async () => JSON.stringify(await ringEvents(browser)) === JSON.stringify(expected),
    foundInstead(what, () => ringEvents(browser)),
    5000,
  );

describe("a row under the pointer", () => {
  let manager;
  let app;
  before(async () => {
    manager = await startWindowManager();
    const file = join(docs, "rows.vrl");
    const records = ["apples", "bread", "cheese"].map((text, at) =>
      itemRecord({ id: id(text), position: `a${at}`, text }),
    );
    writeFileSync(file, JSON.stringify(records));
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
    await (
      await app.browser.$(`.item-container[data-id="${id("cheese")}"]`)
    ).waitForDisplayed({
      timeout: 15000,
    });
    toFront(app);
  });
  after(async () => {
    await app?.close();
    await stopWindowManager(manager);
    rmSync(docs, { recursive: true, force: true });
  });

  it("fades its check box's ring in as it is drawn, and out before it goes", async () => {
    const { browser } = app;
    const header = await browser.$(".column-header");
    await pointerOver(browser, header);
    await until(
      async () => (await ringOf(browser, "bread")).startsWith("none "),
      foundInstead("away from every row", () => ringOf(browser, "bread")),
      5000,
    );
    await watchRings(browser);
    await pointerOver(browser, await browser.$(`.item-container[data-id="${id("bread")}"]`));
    await ringEventsAre(
      browser,
      ["animationstart ring-in block", "animationend ring-in block"],
      "as the pointer came over the row",
    );
    assert.equal(await ringOf(browser, "bread"), "block 0.2s 0.2s, 0.2s");
    await pointerOver(browser, header);
    await until(
      async () => (await ringOf(browser, "bread")).startsWith("none "),
      foundInstead("once the pointer left the row", () => ringOf(browser, "bread")),
      5000,
    );
    const left = (await ringEvents(browser)).slice(2).sort();
    assert.deepEqual(left, [
      "transitionend display none",
      "transitionend opacity none",
      "transitionstart display block",
      "transitionstart opacity block",
    ]);
    // No other row drew its ring.
    assert.equal(await ringOf(browser, "apples"), "none 0s 0.2s, 0.2s");
  });
});
