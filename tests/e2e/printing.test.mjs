// Printing from the real application: items chosen with the mouse go through the print dialog to a
// private CUPS queue as one ESC/POS job, a job the system cannot take keeps the dialog open with
// its reason, and a long job is drawn while the page goes on with its tasks, in the very bytes the
// page would have drawn.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { Key } from "webdriverio";
import { launchPrintingTo, startCups, startJobListener } from "./cups.mjs";
import { chooseInDialog, dialogText, launch, waitForPage } from "./harness.mjs";

const id = (name) => name.padEnd(24, "0");
const HOUSE = id("house");
const SHOP = id("shop");
const SWEEP = id("sweep");
const OVEN = id("oven");
const OUTLINE = [
  { id: HOUSE, parent_id: "root", position: "a0", text: "House" },
  { id: SHOP, parent_id: "root", position: "a1", text: "Shop" },
  { id: id("post"), parent_id: "root", position: "a2", text: "Post" },
  { id: SWEEP, parent_id: HOUSE, position: "a0", text: "Sweep" },
  { id: OVEN, parent_id: HOUSE, position: "a1", text: "Oven" },
];

const DESK = { queue: "vintrel-desk", name: "Receipt Desk" };
const CLOSED = { queue: "vintrel-closed", name: "Closed Counter" };
const GONE = { queue: "vintrel-gone", name: "Gone Printer" };

// The job's fixed pieces, byte for byte.
const INIT = [0x1b, 0x40, 0x1c, 0x2e, 0x1b, 0x4d, 0x00, 0x0a, 0x0d];
const LINE_SPACING = [0x1b, 0x33, 0x24];
const BAND_HEADER = [0x1b, 0x2a, 0x21, 0x80, 0x02]; // ESC * 33, 640 columns
const COLUMNS = 640;
const BAND_BYTES = COLUMNS * 3;
const TICKET_END = [0x1b, 0x32, 0x0a, 0x0d, 0x0a, 0x0d, 0x0a, 0x0d, 0x1d, 0x56, 0x00, 0x0a, 0x0d];

function expectBytes(job, at, bytes, what) {
  const found = [...job.subarray(at, at + bytes.length)];
  assert.deepEqual(found, bytes, `${what} at byte ${at}`);
  return at + bytes.length;
}

/**
 * Reads a job back into its tickets: for each, the number of 24-dot bands and the number of dots.
 * Anything but the expected layout fails the test at the byte where it departs.
 */
function decodeJob(job) {
  let at = expectBytes(job, 0, INIT, "initialisation");
  const tickets = [];
  while (at < job.length) {
    at = expectBytes(job, at, LINE_SPACING, "line spacing");
    let bands = 0;
    let dots = 0;
    while (job[at] === BAND_HEADER[0] && job[at + 1] === BAND_HEADER[1]) {
      at = expectBytes(job, at, BAND_HEADER, "bit image header");
      assert.ok(at + BAND_BYTES < job.length, `band ${bands} is cut short`);
      for (const byte of job.subarray(at, at + BAND_BYTES)) {
        for (let bits = byte; bits !== 0; bits &= bits - 1) dots += 1;
      }
      at = expectBytes(job, at + BAND_BYTES, [0x0a], "band end");
      bands += 1;
    }
    at = expectBytes(job, at, TICKET_END, "feed and cut");
    tickets.push({ bands, inked: dots > 0 });
  }
  return tickets;
}

/** What a job of tickets with these picture heights decodes to. */
const ticketsOf = (heights) => heights.map((h) => ({ bands: Math.ceil(h / 24), inked: true }));

const row = (browser, itemId) => browser.$(`.item[data-id="${itemId}"]`);

/** A primary click on an item, with a modifier key held through it when one is given. */
async function clickItem(browser, itemId, modifier) {
  const target = await row(browser, itemId);
  await target.waitForDisplayed({ timeout: 15000 });
  if (modifier === undefined) {
    await target.click();
    return;
  }
  await browser.actions([
    browser.action("key").down(modifier).pause(50).pause(50).pause(50).up(modifier),
    browser.action("pointer").pause(50).move({ origin: target }).down().up(),
  ]);
}

async function selectionIs(browser, expected) {
  await browser.waitUntil(
    async () => {
      const shown = await browser.execute(() =>
        [...document.querySelectorAll('.item-container[data-state="selected"]')].map((e) =>
          e.getAttribute("data-id"),
        ),
      );
      return JSON.stringify(shown.sort()) === JSON.stringify([...expected].sort());
    },
    { timeout: 5000, timeoutMsg: `the selection did not become ${expected.join(", ")}` },
  );
}

// Asked in the page rather than through an element handle, which goes stale as the dialog closes.
async function dialogBecomes(browser, open, timeoutMsg) {
  await browser.waitUntil(async () => ((await dialogText(browser)) !== null) === open, {
    timeout: 15000,
    interval: 100,
    timeoutMsg,
  });
}

async function printButtonReady(browser) {
  const print = await browser.$('//div[@role="dialog"]//button[normalize-space(.)="Print"]');
  try {
    await print.waitForEnabled({ timeout: 15000 });
  } catch {
    const shown = await dialogText(browser);
    throw new Error(`Print did not become enabled; the dialog shows:\n${shown}`);
  }
  return print;
}

/**
 * Starts into `printing` a job listener, a print server with the desk's queue printing to it, and
 * the application printing there with `records` opened as `name` in a folder of its own. What
 * started before a failure stays in `printing` for stopPrinting.
 */
async function printingToDesk(printing, folderName, name, records) {
  printing.listener = await startJobListener();
  printing.cups = await startCups();
  printing.cups.addQueue(DESK.queue, printing.listener.uri, DESK.name);
  printing.folder = mkdtempSync(join(tmpdir(), `vintrel-print-${folderName}-`));
  printing.app = await launchPrintingTo(printing.cups, DESK.name, printing.folder);
  const path = join(printing.folder, name);
  writeFileSync(path, JSON.stringify(records));
  await printing.app.browser.execute((path) => window.vintrel.__emit("file-opened", path), path);
}

/** Ends what printingToDesk started, a print server a case left paused included. */
async function stopPrinting(printing) {
  printing.cups?.resume();
  await printing.app?.close();
  await printing.cups?.stop();
  await printing.listener?.close();
  if (printing.folder) rmSync(printing.folder, { recursive: true, force: true });
}

describe("printing from the real application", () => {
  let cups;
  let listener;
  let app;
  let docs;

  before(async () => {
    listener = await startJobListener();
    cups = await startCups();
    cups.addQueue(DESK.queue, listener.uri, DESK.name);
    cups.addQueue(CLOSED.queue, listener.uri, CLOSED.name);
    cups.reject(CLOSED.queue);
    cups.addQueue(GONE.queue, listener.uri, GONE.name);
    docs = mkdtempSync(join(tmpdir(), "vintrel-print-"));
    const file = join(docs, "chores.vrl");
    writeFileSync(file, JSON.stringify(OUTLINE));
    // The client library would also take a destination from these instead of the user's choice.
    delete process.env.LPDEST;
    delete process.env.PRINTER;
    app = await launch({ args: [file], env: { CUPS_SERVER: cups.server } });
    await waitForPage(app.browser);
  });
  after(async () => {
    await app?.close();
    await cups?.stop();
    await listener?.close();
    if (docs) rmSync(docs, { recursive: true, force: true });
  });

  // A case that failed half-way leaves no list or dialog over the rows for the next one; Escape
  // closes an open list first, then the dialog.
  afterEach(async () => {
    const browser = app?.browser;
    if (browser === undefined) return;
    await browser.waitUntil(
      async () => {
        if ((await dialogText(browser)) === null) return true;
        await browser.keys("Escape");
        return false;
      },
      { timeout: 5000, interval: 200, timeoutMsg: "the print dialog would not close" },
    );
  });

  const cases = [
    {
      what: "a task and a folder added with Ctrl, grouped by folder",
      clicks: [[SHOP], [HOUSE, Key.Control]],
      selected: [SHOP, HOUSE],
      option: "Folder or individual task (non-recursive)",
      // The task alone, then the folder's title and its two tasks as a checklist.
      heights: [152, 312],
    },
    {
      what: "a range of tasks in an opened folder, each with its breadcrumb",
      clicks: [[HOUSE], [SWEEP], [OVEN, Key.Shift]],
      selected: [SWEEP, OVEN],
      option: "Individual tasks",
      heights: [232, 232],
    },
  ];

  for (const { what, clicks, selected, option, heights } of cases) {
    it(`prints ${what} as one job and closes the dialog`, async () => {
      const { browser } = app;
      const before = listener.jobs.length;
      for (const [itemId, modifier] of clicks) await clickItem(browser, itemId, modifier);
      await selectionIs(browser, selected);

      await browser.keys([Key.Control, "p"]);
      await dialogBecomes(browser, true, "no print dialog");
      await chooseInDialog(browser, "Printer", DESK.name);
      await chooseInDialog(browser, "Option", option);
      await (await printButtonReady(browser)).click();

      await dialogBecomes(browser, false, "the dialog stayed open after printing");
      await browser.waitUntil(
        () => listener.jobs.length > before && cups.pendingJobs().length === 0,
        { timeout: 15000, interval: 100, timeoutMsg: "the printer received no job" },
      );
      assert.equal(listener.jobs.length, before + 1, "one print makes one job");
      assert.deepEqual(decodeJob(listener.jobs[before]), ticketsOf(heights));
    });
  }

  const failures = [
    {
      what: "a queue that rejects jobs",
      printer: CLOSED.name,
      prepare: () => {},
      message: "cupsPrintFile failed",
    },
    {
      what: "a printer removed while the dialog is open",
      printer: GONE.name,
      prepare: () => cups.remove(GONE.queue),
      message: `Printer '${GONE.name}' not found in system`,
    },
  ];

  for (const { what, printer, prepare, message } of failures) {
    it(`keeps the dialog open with the reason when printing to ${what}`, async () => {
      const { browser } = app;
      const before = listener.jobs.length;
      await clickItem(browser, SHOP);
      await selectionIs(browser, [SHOP]);
      await browser.keys([Key.Control, "p"]);
      await dialogBecomes(browser, true, "no print dialog");
      await chooseInDialog(browser, "Printer", printer);
      prepare();
      const print = await printButtonReady(browser);
      await print.click();

      const alert = await browser.$('//div[@role="dialog"]//*[@role="alert"]');
      await alert.waitForDisplayed({ timeout: 10000, timeoutMsg: "no failure was shown" });
      assert.equal((await alert.getText()).trim(), message);
      assert.notEqual(await dialogText(browser), null, "the dialog stays open");
      await print.waitForEnabled({ timeout: 5000, timeoutMsg: "Print stayed disabled" });
      assert.equal(cups.pendingJobs().length, 0);
      assert.equal(listener.jobs.length, before, "nothing reached the printer");

      await browser.keys("Escape");
      await dialogBecomes(browser, false, "Escape did not close the dialog");
    });
  }
});

describe("a long print in the real application", () => {
  const TICKET_MEASURE = "print job: ticket drawn and encoded";
  const SHELVES = id("shelves");
  const WORDS = "Étiquette Ωμέγα Привет שָׁלוֹם 漢字 🙂 Tiếng Việt ﬁ ½ € →";
  // Tickets of a few wrapped lines each, so that drawing one takes a while.
  const JARS = Array.from({ length: 200 }, (_, at) => ({
    id: `jar${String(at).padStart(21, "0")}`,
    parent_id: SHELVES,
    position: `b${String(at).padStart(4, "0")}`,
    text: `Label jar ${at + 1} ${WORDS}`,
  }));
  let listener;
  let app;
  const printing = {};

  before(async () => {
    await printingToDesk(printing, "long", "shelves.vrl", [
      { id: SHELVES, parent_id: "root", position: "a0", text: "Shelves" },
      ...JARS,
    ]);
    ({ listener, app } = printing);
  });
  after(() => stopPrinting(printing));

  /** Prints every jar from the dialog; answers the job CUPS received. */
  async function printTheJars(browser, beforeClick = () => {}) {
    await clickItem(browser, SHELVES);
    // The select-all of an earlier print brought the last jar into view: back to the first, as
    // the wheel would.
    await browser.execute(() => {
      for (const column of document.querySelectorAll(".overscroll-contain")) column.scrollTop = 0;
    });
    await clickItem(browser, JARS[0].id);
    await browser.keys([Key.Control, "a"]);
    await browser.keys([Key.Control, "p"]);
    await dialogBecomes(browser, true, "no print dialog");
    const print = await printButtonReady(browser);
    const before = listener.jobs.length;
    await browser.execute(beforeClick, TICKET_MEASURE);
    await print.click();
    await dialogBecomes(browser, false, "the dialog stayed open after printing");
    await browser.waitUntil(() => listener.jobs.length > before, {
      timeout: 15000,
      interval: 100,
      timeoutMsg: "the printer received no job",
    });
    assert.equal(decodeJob(listener.jobs[before]).length, JARS.length);
    return listener.jobs[before];
  }

  // The times of a heartbeat of page tasks on a channel of its own, until the dialog closes.
  function beatAlongThePrint() {
    const beats = [];
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      beats.push(performance.now());
      if (document.querySelector('[role="dialog"]') !== null) channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
    window.__beats = beats;
  }

  it("keeps running the page's tasks while the tickets are drawn", async () => {
    const { browser } = app;
    await printTheJars(browser, beatAlongThePrint);
    const { beats, tickets } = await browser.execute((measure) => {
      const drawn = performance.getEntriesByName(measure);
      return { beats: window.__beats, tickets: drawn.map((t) => [t.startTime, t.duration]) };
    }, TICKET_MEASURE);
    assert.equal(tickets.length, JARS.length);
    // A ticket drawn by the page itself would hold it: no beat could come while it is drawn.
    const beaten = tickets.filter(([start, duration]) =>
      beats.some((beat) => beat > start && beat < start + duration),
    );
    assert.ok(
      beaten.length >= tickets.length / 2,
      `the page took a turn during the drawing of only ${beaten.length} of ${tickets.length} tickets`,
    );
  });

  // Without an offscreen canvas the page draws the tickets itself. At each beat of a heartbeat on a
  // channel of its own, how many tickets had been drawn.
  function drawOnThePageAndCountAlong(measure) {
    window.__offscreenCanvas = window.OffscreenCanvas;
    delete window.OffscreenCanvas;
    const beats = [];
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      beats.push(performance.getEntriesByName(measure).length);
      if (document.querySelector('[role="dialog"]') !== null) channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
    window.__beats = beats;
  }

  function giveBackTheOffscreenCanvas() {
    window.OffscreenCanvas = window.__offscreenCanvas;
  }

  it("lets a task waiting on the page run between every two slices when the page draws", async () => {
    const { browser } = app;
    // The page's slice of drawing; WebKit's clock tells time in 1 ms steps, so tickets drawn back
    // to back can add up to a step or two more than the time they took.
    const SLICE_MS = 50;
    const CLOCK_ALLOWANCE_MS = 2;
    try {
      await printTheJars(browser, drawOnThePageAndCountAlong);
    } finally {
      await browser.execute(giveBackTheOffscreenCanvas);
    }
    const { beats, tickets } = await browser.execute((measure) => {
      const durations = performance.getEntriesByName(measure).map((entry) => entry.duration);
      return { beats: window.__beats, tickets: durations };
    }, TICKET_MEASURE);
    assert.equal(tickets.length, JARS.length);
    // A slice ends before a ticket expected to take it past its time; the last ticket may still
    // run over by what it took more than expected, never by a whole further slice.
    for (let at = 1; at < beats.length; at += 1) {
      const drawn = tickets.slice(beats[at - 1], beats[at]);
      const held = drawn.reduce((sum, ms) => sum + ms, 0);
      const bound = SLICE_MS + Math.max(0, ...drawn) + CLOCK_ALLOWANCE_MS;
      assert.ok(
        held <= bound,
        `tickets ${beats[at - 1]} to ${beats[at]} held the page ${held} ms between two beats`,
      );
    }
  });

  it("prints the same job whether the tickets are drawn in the workers or on the page", async () => {
    const { browser } = app;
    const inWorkers = await printTheJars(browser);
    let onPage;
    try {
      onPage = await printTheJars(browser, drawOnThePageAndCountAlong);
    } finally {
      await browser.execute(giveBackTheOffscreenCanvas);
    }
    assert.ok(inWorkers.equals(onPage), "the two jobs differ");
  });
});

describe("a print server that does not answer", () => {
  const LOOKING = "Looking for printers...";
  const NO_LIST = "The print system did not answer, so no printers could be listed.";
  const NO_PRINT = "The print system did not answer, so the job may not have been printed.";
  // Longer than any frame a busy machine takes to draw, shorter than the listing's own bound.
  const LONGEST_FRAME_GAP_MS = 2500;
  let cups;
  let listener;
  let app;
  const printing = {};

  before(async () => {
    await printingToDesk(printing, "hung", "chores.vrl", OUTLINE);
    ({ cups, listener, app } = printing);
  });
  after(() => stopPrinting(printing));

  // The times of the page's frames, until it is told to stop.
  function beatFrames() {
    const frames = [];
    const beat = () => {
      frames.push(performance.now());
      if (!window.__stopFrames) requestAnimationFrame(beat);
    };
    window.__stopFrames = false;
    window.__frames = frames;
    requestAnimationFrame(beat);
  }

  async function longestFrameGap(browser) {
    const frames = await browser.execute(() => {
      window.__stopFrames = true;
      return window.__frames;
    });
    let longest = 0;
    for (let at = 1; at < frames.length; at += 1) {
      longest = Math.max(longest, frames[at] - frames[at - 1]);
    }
    return { longest, count: frames.length };
  }

  const inDialog = (browser, text) =>
    browser.$(`//div[@role="dialog"]//*[normalize-space(.)="${text}"]`);

  async function showsInDialog(browser, text, timeoutMsg) {
    await (await inDialog(browser, text)).waitForDisplayed({ timeout: 20000, timeoutMsg });
  }

  it("keeps drawing while it looks for printers, then says the print system did not answer", async () => {
    const { browser } = app;
    await clickItem(browser, SHOP);
    await selectionIs(browser, [SHOP]);
    await browser.execute(beatFrames);
    cups.pause();
    // Whatever happens below, the scheduler runs again before long, so a frozen window thaws.
    const thaw = setTimeout(() => cups.resume(), 30000);
    try {
      await browser.keys([Key.Control, "p"]);
      await dialogBecomes(browser, true, "no print dialog");
      await showsInDialog(browser, LOOKING, "the dialog did not say it was looking for printers");
      await showsInDialog(browser, NO_LIST, "the dialog did not say the print system was silent");
      assert.equal(await (await inDialog(browser, LOOKING)).isExisting(), false);

      // Printing to the stored printer meets the same silence, and says so.
      const print = await printButtonReady(browser);
      await print.click();
      await showsInDialog(browser, NO_PRINT, "the print did not end with the server's silence");
      await print.waitForEnabled({ timeout: 5000, timeoutMsg: "Print stayed disabled" });
      const { longest, count } = await longestFrameGap(browser);
      assert.ok(
        longest < LONGEST_FRAME_GAP_MS,
        `the window drew no frame for ${Math.round(longest)} ms (${count} frames)`,
      );
    } finally {
      clearTimeout(thaw);
      cups.resume();
    }

    await browser.keys("Escape");
    await dialogBecomes(browser, false, "Escape did not close the dialog");
    // Once the scheduler answers again, the next opening lists its printers.
    await browser.keys([Key.Control, "p"]);
    await dialogBecomes(browser, true, "no print dialog");
    await chooseInDialog(browser, "Printer", DESK.name);
    assert.equal(await (await inDialog(browser, NO_LIST)).isExisting(), false);
    assert.equal(listener.jobs.length, 0, "nothing reached the printer");
  });
});
