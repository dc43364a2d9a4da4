// Printing 100 and 200 tickets from the real application to a private CUPS queue: from the click
// on Print to CUPS having taken the job (the host's answer, on which the dialog closes), against
// the drawing and encoding of the same tickets alone (the user-timing entry each ticket leaves,
// summed: the work, wherever it ran; the ticket workers share it, so the drawing's own span is
// shorter). The time from the click to the dialog's close is split at the page's marks: before
// the first ticket, the drawing's span, the job's last bytes, the post's own task, the wait for the
// host and CUPS, and the dialog's close. A second print of each round also keeps the longest gap in
// a heartbeat of page tasks (with the step it began in and how much of it overlapped the drawing)
// and the longest bridge round trip, which show how long the page and the host's main thread were
// held. Asserts nothing.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { itemRecord } from "../tests/e2e/outlineDocument.mjs";
import { benchRounds, harnessFor, median, startHeartbeat } from "./lib.mjs";

await harnessFor("print.mjs");
const { launchPrintingTo, startCups, startJobListener } = await import("../tests/e2e/cups.mjs");

const rounds = benchRounds(3);
const COUNTS = [100, 200];
const PRINTER = { queue: "vintrel-bench", name: "Bench Receipt" };
const STAMP = "2026-01-05T09:30:00.000Z";
const TICKET_MEASURE = "print job: ticket drawn and encoded";
const PRINT_MARKS = {
  started: "print job: started",
  encoded: "print job: encoded",
  posted: "print job: posted",
  answered: "print job: answered",
};
// Where the time from the click to the dialog's close goes, in order; each step ends at its mark.
const STEPS = [
  ["click to the job's start", "started"],
  ["to the first ticket", "firstTicket"],
  ["the drawing's span", "lastTicket"],
  ["to the job's bytes", "encoded"],
  ["the post's own task", "posted"],
  ["the host and CUPS", "answered"],
  ["to the dialog's close", "closed"],
];
const STEP_PLACES = {
  started: "the click",
  firstTicket: "the job's start",
  lastTicket: "the drawing",
  encoded: "the job's bytes",
  posted: "the post",
  answered: "the wait for the host",
  closed: "the dialog's close",
};
const item = (id, parent, position, text) =>
  itemRecord({ id, parent_id: parent, position, text, stamp: STAMP });
const FOLDER = "folder".padEnd(24, "0");
const taskId = (i) => `task${String(i).padStart(20, "0")}`;

/** A folder of `count` tasks: each prints as a ticket of its breadcrumb and title. */
function ticketsDocument(count) {
  const items = [item(FOLDER, "root", "a0", "Kitchen shelves")];
  for (let i = 0; i < count; i++) {
    items.push(item(taskId(i), FOLDER, `b${String(i).padStart(4, "0")}`, `Label jar ${i + 1}`));
  }
  return JSON.stringify(items);
}

// Notes the time of the click on Print and of the dialog closing, which it does once the host
// has answered `print`, that is once CUPS has taken the job. With `heartbeats`, also keeps the
// longest gap between page tasks (the heartbeat started just before) and the longest bridge round
// trip from the click on.
function armInPage(measure, heartbeats) {
  const probe = {
    clickAt: null,
    printedAt: null,
    heartbeat: heartbeats ? window.__heartbeat : null,
    longestTrip: 0,
    running: true,
  };
  const closed = new MutationObserver(() => {
    if (probe.clickAt === null || document.querySelector('[role="dialog"]') !== null) return;
    probe.printedAt = performance.now();
    closed.disconnect();
  });
  closed.observe(document.body, { childList: true, subtree: true });
  window.addEventListener(
    "click",
    () => {
      probe.clickAt = performance.now();
      if (probe.heartbeat !== null) probe.heartbeat.from = probe.clickAt;
    },
    { capture: true, once: true },
  );
  performance.clearMeasures(measure);
  window.__printProbe = probe;
  if (!heartbeats) return;
  // An unknown command is answered by the host's main thread at once, so a slow answer is a
  // held main thread.
  const trip = () => {
    const sent = performance.now();
    window.vintrel.invoke("bench_round_trip").catch(() => {
      if (probe.clickAt !== null) {
        probe.longestTrip = Math.max(
          probe.longestTrip,
          performance.now() - Math.max(sent, probe.clickAt),
        );
      }
      if (probe.running) trip();
    });
  };
  trip();
}

function reportFromPage(measure, marks, done) {
  const probe = window.__printProbe;
  const markAt = (name) => performance.getEntriesByName(name, "mark")[0]?.startTime ?? NaN;
  const answer = () => {
    if (probe.printedAt === null) return setTimeout(answer, 10);
    probe.running = false;
    const { longest: longestTask = 0, longestFrom: longestTaskFrom = 0 } = probe.heartbeat ?? {};
    if (probe.heartbeat !== null) probe.heartbeat.running = false;
    const entries = performance.getEntriesByName(measure);
    const drawing = entries.reduce((sum, entry) => sum + entry.duration, 0);
    const firstTicket = Math.min(...entries.map((entry) => entry.startTime));
    const lastTicket = Math.max(...entries.map((entry) => entry.startTime + entry.duration));
    const ends = {
      started: markAt(marks.started),
      firstTicket,
      lastTicket,
      encoded: markAt(marks.encoded),
      posted: markAt(marks.posted),
      answered: markAt(marks.answered),
      closed: probe.printedAt,
    };
    // Each step's end from the click.
    const steps = Object.fromEntries(
      Object.entries(ends).map(([step, end]) => [step, end - probe.clickAt]),
    );
    done({
      total: probe.printedAt - probe.clickAt,
      longestTask,
      // How much of the longest task the tickets' drawing overlapped.
      longestTaskDrawing: entries
        .map((entry) => {
          const from = probe.clickAt + longestTaskFrom;
          const to = from + longestTask;
          return Math.max(
            0,
            Math.min(to, entry.startTime + entry.duration) - Math.max(from, entry.startTime),
          );
        })
        .reduce((sum, ms) => sum + ms, 0),
      // The step in which the longest task began.
      longestTaskIn: Object.keys(ends).find((step) => ends[step] - probe.clickAt > longestTaskFrom),
      longestTrip: probe.longestTrip,
      tickets: entries.length,
      drawing,
      steps,
    });
  };
  answer();
}

/** Each step's own share, in ms, from the ends that the page reported. */
function stepShares(steps) {
  let previous = 0;
  return STEPS.map(([, key]) => {
    const share = steps[key] - previous;
    previous = steps[key];
    return share;
  });
}

/** Prints the folder's tasks once; answers the page's report. */
async function printOnce(browser, heartbeats) {
  await (await browser.$(`.item[data-id="${FOLDER}"]`)).click();
  const first = await browser.$(`.item[data-id="${taskId(0)}"]`);
  await first.waitForExist({ timeout: 15000 });
  // The last print's Ctrl+A scrolled the tasks' column to its last row, and a click on the folder
  // leaves it there: the first rows are laid out, and shown, once the column is back at its top.
  await browser.execute(
    (row) => (row.closest(".overscroll-contain").scrollTop = 0),
    await browser.$(`.item-container[data-id="${taskId(0)}"]`),
  );
  await first.waitForDisplayed({ timeout: 15000 });
  await first.click();
  await browser.keys(["Control", "a"]);
  await browser.keys(["Control", "p"]);
  const print = await browser.$('//div[@role="dialog"]//button[normalize-space(.)="Print"]');
  await print.waitForEnabled({ timeout: 60000 });
  const before = listener.jobs.length;
  if (heartbeats) await browser.execute(startHeartbeat);
  await browser.execute(armInPage, TICKET_MEASURE, heartbeats);
  await print.click();
  const report = await browser.executeAsync(reportFromPage, TICKET_MEASURE, PRINT_MARKS);
  await browser.waitUntil(() => listener.jobs.length > before, {
    timeout: 120000,
    timeoutMsg: "the printer received no job",
  });
  return { ...report, megabytes: listener.jobs[before].length / 1e6 };
}

const folder = mkdtempSync(join(tmpdir(), "vintrel-bench-print-"));
const listener = await startJobListener();
const cups = await startCups();
let app;
try {
  cups.addQueue(PRINTER.queue, listener.uri, PRINTER.name);
  app = await launchPrintingTo(cups, PRINTER.name, folder);
  const { browser } = app;

  for (const count of COUNTS) {
    const path = join(folder, `tickets-${count}.vrl`);
    writeFileSync(path, ticketsDocument(count));
    await browser.execute((path) => window.vintrel.__emit("file-opened", path), path);
    // Both documents hold the same folder: a click before this one has loaded would select the
    // last one's, and the load would then clear the selection.
    const name = await browser.$(`//span[normalize-space(.)="tickets-${count}"]`);
    await name.waitForDisplayed({ timeout: 15000 });
    const totals = [];
    const baselines = [];
    const tasks = [];
    const trips = [];
    const longestIn = [];
    const shares = [];
    let megabytes = 0;
    for (let round = 0; round < rounds; round++) {
      // The heartbeats take turns of their own, so the time to CUPS is measured without them.
      const plain = await printOnce(browser, false);
      if (plain.tickets !== count) throw new Error(`${plain.tickets} tickets drawn`);
      totals.push(plain.total);
      baselines.push(plain.drawing);
      shares.push(stepShares(plain.steps));
      megabytes = plain.megabytes;
      const watched = await printOnce(browser, true);
      tasks.push(watched.longestTask);
      longestIn.push(
        `${watched.longestTask.toFixed(0)} ms in ${STEP_PLACES[watched.longestTaskIn]} (overlapping ${watched.longestTaskDrawing.toFixed(0)} ms of drawing)`,
      );
      trips.push(watched.longestTrip);
    }
    const total = median(totals);
    const baseline = median(baselines);
    console.log(
      `print ${count} tickets (${megabytes.toFixed(2)} MB): click to CUPS ${total.toFixed(0)} ms, drawing + encoding ${baseline.toFixed(0)} ms, ratio ${(total / baseline).toFixed(2)}`,
    );
    if (count === COUNTS[0]) {
      console.log(
        `print ${count} tickets, the run's first print (the ticket workers just started): click to CUPS ${totals[0].toFixed(0)} ms, drawing + encoding ${baselines[0].toFixed(0)} ms, ratio ${(totals[0] / baselines[0]).toFixed(2)}`,
      );
    }
    console.log(
      `print ${count} tickets, the rest of the time (medians): ${STEPS.map(([name], at) => `${name} ${median(shares.map((round) => round[at])).toFixed(0)} ms`).join(", ")}`,
    );
    console.log(`print ${count} tickets: longest page task of each round: ${longestIn.join(", ")}`);
    console.log(
      `print ${count} tickets: longest page task ${median(tasks).toFixed(0)} ms, longest bridge round trip ${median(trips).toFixed(0)} ms, ratios to drawing + encoding ${(median(tasks) / baseline).toFixed(3)} and ${(median(trips) / baseline).toFixed(3)}`,
    );
  }
} finally {
  await app?.close();
  await cups.stop();
  await listener.close();
  rmSync(folder, { recursive: true, force: true });
}
