// The first seconds after a large document opens, in the real application with real X input
// (xdotool): how long each step takes from the input sent until its result is in the page and
// the next frame has been drawn, while the page still does its work after the open. Steps, one
// after another from 0.5 s after the first column shows: click a row, ArrowDown, Space, Insert,
// Enter. Documents of 10,000 rows in one column and of 100,000 items (100 folders of 1,000) are
// each timed against the same steps on a 4-item document in the same run.
// Beside that, while the page does its work after an open with no input, the longest single page
// task (the longest gap of a page-side heartbeat), and the landing on disk of the first save after
// the open, against JSON.stringify plus a plain write and fsync of the same bytes. And what the
// engine alone costs for the work of Insert in each column: a plain row made and focused there,
// timed from its task to its frame drawn, beside Insert timed from its key's listener.
// Prints the medians and their ratios; asserts nothing.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { itemRecord } from "../tests/e2e/outlineDocument.mjs";
import {
  benchRounds,
  harnessFor,
  launchOnEmpty,
  median,
  ms,
  nextLanding,
  now,
  pause,
  ratio,
  startHeartbeat,
  stringifyInPage,
  writeAndSync,
} from "./lib.mjs";

const harness = await harnessFor("interact.mjs");

const rounds = benchRounds(3);
// From the first column shown to the first input, as a user who has just seen the rows.
const FIRST_INPUT_MS = 500;
// Between one step's result and the next input, as a quick user's hands.
const BETWEEN_STEPS_MS = 150;
// How long the heartbeat watches an open left alone: longer than its work after the open.
const QUIET_WATCH_MS = 8000;

const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Order keys of one integer digit group, "c000" < "c001" < ..., enough for 238,328 siblings.
const positionOf = (i) =>
  `c${DIGITS[Math.floor(i / 3844)]}${DIGITS[Math.floor(i / 62) % 62]}${DIGITS[i % 62]}`;
const STAMP = "2026-03-07T10:00:00.000Z";
const leafId = (i) => `l${i.toString(36).padStart(23, "0")}`;
const folderId = (f) => `f${f.toString(36).padStart(23, "0")}`;
const taskId = (f, i) => `t${f.toString(36).padStart(3, "0")}${i.toString(36).padStart(20, "0")}`;

// `leaves` unfinished top-level rows first, then `folders` top-level folders of `tasks` each.
function documentText(leaves, folders = 0, tasks = 0) {
  const items = [];
  for (let i = 0; i < leaves; i++) {
    items.push(
      itemRecord({ id: leafId(i), position: positionOf(i), text: `Row ${i + 1}`, stamp: STAMP }),
    );
  }
  for (let f = 0; f < folders; f++) {
    const id = folderId(f);
    items.push(
      itemRecord({ id, position: positionOf(leaves + f), text: `Folder ${f + 1}`, stamp: STAMP }),
    );
    for (let i = 0; i < tasks; i++) {
      items.push(
        itemRecord({
          id: taskId(f, i),
          parent_id: id,
          position: positionOf(i),
          text: `Task ${i + 1} of folder ${f + 1}`,
          finished: i % 3 === 0,
          stamp: STAMP,
        }),
      );
    }
  }
  return JSON.stringify(items);
}

const STEPS = ["click → selected", "ArrowDown → selected", "Space → check mark shown"];
STEPS.push("Insert → editor focused", "Enter → next editor focused");

// Watches the page for each step's result in turn, and runs a heartbeat of page tasks: once a
// step's result is in the page, a frame and the task after it mark the result drawn. Times are on
// the shared wall clock (timeOrigin + now), so that the host's input times compare with them.
function armInPage(ids) {
  const clock = () => performance.timeOrigin + performance.now();
  const [first, second] = ids;
  const rowOf = (id) => document.querySelector(`.item-container[data-id="${id}"]`);
  const known = new Set();
  let firstEditor = null;
  const focusedRow = () => {
    const focused = document.activeElement;
    if (focused === null || !focused.classList.contains("editor")) return null;
    return focused.closest(".item-container")?.dataset.id ?? null;
  };
  const results = [
    () => rowOf(first)?.dataset.state === "selected",
    () => rowOf(second)?.dataset.state === "selected" && rowOf(first)?.dataset.state !== "selected",
    () => rowOf(second)?.querySelector('.check-mark[stroke-dashoffset="0"]') != null,
    () => {
      const id = focusedRow();
      if (id === null || known.has(id)) return false;
      firstEditor = id;
      return true;
    },
    () => {
      const id = focusedRow();
      return id !== null && !known.has(id) && id !== firstEditor;
    },
  ];
  const probe = { shownAt: null, box: null, steps: [], inputs: [], longest: 0, longestAt: 0 };
  probe.running = true;
  let step = 0;
  let drawing = false;
  const check = () => {
    // The first column shows once the first frame with its rows has been drawn: the engine may
    // lay a new column out after the first frame's callbacks and their tasks, so the mark waits
    // for the frame after it.
    if (probe.shownAt === null) {
      const row = rowOf(first);
      if (row === null || probe.showing) return;
      probe.showing = true;
      for (const shown of document.querySelectorAll(".item-container")) known.add(shown.dataset.id);
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          const drawn = new MessageChannel();
          probe.drawn = drawn;
          drawn.port1.onmessage = () => {
            probe.shownAt = clock();
            const box = row.getBoundingClientRect();
            const left = window.screenX + (window.outerWidth - window.innerWidth);
            const top = window.screenY + (window.outerHeight - window.innerHeight);
            probe.box = [
              Math.round(left + box.x + box.width / 2),
              Math.round(top + box.y + box.height / 2),
            ];
          };
          drawn.port2.postMessage(0);
        }),
      );
      return;
    }
    if (drawing || step >= results.length || !results[step]()) return;
    const found = { resultAt: clock() };
    drawing = true;
    requestAnimationFrame(() => {
      found.frameAt = clock();
      const after = new MessageChannel();
      probe.after = after;
      after.port1.onmessage = () => {
        found.drawnAt = clock();
        probe.steps.push(found);
        step += 1;
        drawing = false;
        check();
      };
      after.port2.postMessage(0);
    });
  };
  const observer = new MutationObserver(check);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true });
  window.addEventListener("focusin", check, true);
  for (const type of ["mousedown", "keydown"]) {
    window.addEventListener(type, () => probe.inputs.push(clock()), true);
  }
  let last = clock();
  // Held by the probe, so that the engine does not collect the channel between two ticks.
  const beat = new MessageChannel();
  probe.beat = beat;
  beat.port1.onmessage = () => {
    const at = clock();
    // Only gaps that start once the first column shows: the open's own task is not counted.
    if (probe.shownAt !== null && last >= probe.shownAt && at - last > probe.longest) {
      probe.longest = at - last;
      probe.longestAt = last - probe.shownAt;
    }
    last = at;
    check();
    if (probe.running) beat.port2.postMessage(0);
  };
  beat.port2.postMessage(0);
  probe.stop = () => {
    probe.running = false;
    observer.disconnect();
  };
  window.__interact = probe;
}

const readProbe = (browser) =>
  browser.execute(() => {
    const { shownAt, box, steps, inputs, longest, longestAt } = window.__interact;
    return { shownAt, box, steps, inputs, longest, longestAt };
  });

// In the page: copies the column's first row `count` times into groups of 22 rows drawn as the
// column draws its own, after its own rows, and answers the longest page task from the copy's first
// frame on, over `watchMs`: what the engine alone makes of that many rows.
function plainCopyInPage(count, watchMs, done) {
  const group = document.querySelector(".row-group");
  const row = group.querySelector(".item-container").outerHTML;
  let html = "";
  for (let at = 0; at < count; at += 22) {
    const rows = Math.min(22, count - at);
    html += `<div class="row-group" style="contain-intrinsic-block-size: auto ${rows * 35}px">`;
    html += `${row.repeat(rows)}</div>`;
  }
  const copy = document.createElement("div");
  copy.innerHTML = html;
  group.parentElement.append(...copy.children);
  requestAnimationFrame(() => {
    const start = window.__heartbeat;
    start.from = performance.now();
    setTimeout(() => {
      start.running = false;
      done(start.longest);
    }, watchMs);
  });
}

// In the page: how long a plain editable element, put in the column's first group, takes to take
// the focus (the median of five): what the engine's focus costs in that column.
function plainFocusInPage() {
  const plain = document.createElement("div");
  plain.contentEditable = "plaintext-only";
  plain.textContent = "plain";
  document.querySelector(".row-group").appendChild(plain);
  const times = [];
  for (let at = 0; at < 5; at++) {
    void document.body.offsetHeight;
    const before = performance.now();
    plain.focus();
    times.push(performance.now() - before);
    plain.blur();
    void document.body.offsetHeight;
  }
  plain.remove();
  return times.sort((a, b) => a - b)[2];
}

// In the page: what the engine alone makes of the work of Insert in that column. A plain copy of
// the column's first row, with an empty editable text, is put below it and its text focused in a
// task of its own, as Insert's new row is; answers the time from that task's start until the next
// frame has been drawn (the median of five). With `editable`, the texts of the rows laid out are
// made editable in the same task, right after the focus, as the editing that Insert starts makes
// them.
function plainRowInPage(editable, done) {
  const first = document.querySelector(".row-group .item-container");
  const laidOut = editable
    ? [...document.querySelectorAll(".row-group .editor")].filter((text) =>
        text.checkVisibility({ contentVisibilityAuto: true }),
      )
    : [];
  const times = [];
  const once = () =>
    requestAnimationFrame(() =>
      setTimeout(() => {
        const before = performance.now();
        const row = first.cloneNode(true);
        for (const marked of [row, ...row.querySelectorAll("[data-id]")]) {
          marked.removeAttribute("data-id");
        }
        const text = row.querySelector(".editor");
        text.textContent = "";
        text.contentEditable = "plaintext-only";
        first.after(row);
        text.focus();
        for (const other of laidOut) other.contentEditable = "plaintext-only";
        requestAnimationFrame(() => {
          const drawn = new MessageChannel();
          window.__plainRow = drawn;
          drawn.port1.onmessage = () => {
            times.push(performance.now() - before);
            text.blur();
            row.remove();
            for (const other of laidOut) other.removeAttribute("contenteditable");
            if (times.length < 5) once();
            else done(times.sort((a, b) => a - b)[2]);
          };
          drawn.port2.postMessage(0);
        });
      }, 0),
    );
  once();
}

const xdotool = (...args) => execFileSync("xdotool", args);

const folder = mkdtempSync(join(tmpdir(), "vintrel-bench-interact-"));
const documents = [
  { label: "4 items", text: documentText(4) },
  { label: "10,000 rows in one column", text: documentText(10000) },
  { label: "100,000 items, 100 folders of 1,000", text: documentText(4, 100, 1000) },
];
const empty = join(folder, "empty.vrl");
writeFileSync(empty, "[]");
// Each measurement in a launch of its own: the page then holds no earlier document for the
// collector to clear in the middle of the first seconds measured.
async function inFreshApp(work) {
  const app = await launchOnEmpty(harness, empty);
  try {
    const { browser } = app;
    harness.toFront(app);
    return await work(browser);
  } finally {
    await app.close();
  }
}

const probeOf = async (browser, done) => {
  for (;;) {
    const probe = await readProbe(browser);
    if (done(probe)) return probe;
    await pause(20);
  }
};

// Opens `text` under `name`, and once its first column shows, sends the steps one after another.
// Answers each step's time from the input sent to its result drawn, and when the first save after
// the open landed.
const interact = (text, name) =>
  inFreshApp(async (browser) => {
    const path = join(folder, name);
    writeFileSync(path, text);
    await browser.execute(armInPage, [leafId(1), leafId(2)]);
    await browser.execute((path) => window.vintrel.__emit("file-opened", path), path);
    const shown = await probeOf(browser, (probe) => probe.box !== null);
    xdotool("mousemove", String(shown.box[0]), String(shown.box[1]));
    const movedAt = now();
    await pause(Math.max(shown.shownAt + FIRST_INPUT_MS - now(), movedAt + 150 - now(), 0));
    const times = [];
    const reached = [];
    let landing = null;
    let spaceSentAt = 0;
    const inputs = [
      ["click", "1"],
      ["key", "Down"],
      ["key", "space"],
      ["key", "Insert"],
      ["key", "Return"],
    ];
    for (const [at, input] of inputs.entries()) {
      if (at === 2) landing = nextLanding(folder, name);
      const sentAt = now();
      if (at === 2) spaceSentAt = sentAt;
      xdotool(...input);
      const probe = await probeOf(browser, (probe) => probe.steps.length > at);
      times.push(probe.steps[at].drawnAt - sentAt);
      reached.push((probe.inputs[at] ?? probe.steps[at].drawnAt) - sentAt);
      await pause(BETWEEN_STEPS_MS);
    }
    const landedAt = await landing.landed;
    const probe = await readProbe(browser);
    await browser.execute(() => window.__interact.stop());
    xdotool("key", "Escape");
    return { times, reached, landedAfterSpace: landedAt - spaceSentAt, probe };
  });

// Opens `text` and leaves it alone: the longest gap between the page's tasks after the first
// column shows; JSON.stringify of its records and the focus of a plain editable element in its
// column, in the same page; and with `copyRows`, the longest gap once a plain copy of that many of
// its rows is made in the page.
const quiet = (text, name, copyRows = 0) =>
  inFreshApp(async (browser) => {
    const path = join(folder, name);
    writeFileSync(path, text);
    await browser.execute(armInPage, [leafId(1), leafId(2)]);
    await browser.execute((path) => window.vintrel.__emit("file-opened", path), path);
    const shown = await probeOf(browser, (probe) => probe.shownAt !== null);
    await pause(Math.max(shown.shownAt + QUIET_WATCH_MS - now(), 0));
    const probe = await readProbe(browser);
    await browser.execute(() => window.__interact.stop());
    const stringify = await browser.executeAsync(stringifyInPage, path);
    if (stringify.failed) throw new Error(stringify.failed);
    const focus = await browser.execute(plainFocusInPage);
    const plainRow = await browser.executeAsync(plainRowInPage, false);
    const plainEditableRow = await browser.executeAsync(plainRowInPage, true);
    let plainCopy = null;
    if (copyRows > 0) {
      await browser.execute(startHeartbeat);
      plainCopy = await browser.executeAsync(plainCopyInPage, copyRows, QUIET_WATCH_MS);
    }
    return { probe, stringify: stringify.ms, focus, plainRow, plainEditableRow, plainCopy };
  });

try {
  const results = documents.map(() => ({
    steps: STEPS.map(() => []),
    reached: STEPS.map(() => []),
    landed: [],
    longest: [],
  }));
  for (let round = 0; round < rounds; round++) {
    for (const [d, document] of documents.entries()) {
      const { times, reached, landedAfterSpace, probe } = await interact(
        document.text,
        `d${d}-${round}.vrl`,
      );
      times.forEach((ms, step) => results[d].steps[step].push(ms));
      reached.forEach((ms, step) => results[d].reached[step].push(ms));
      results[d].landed.push(landedAfterSpace);
      results[d].longest.push(probe.longest);
    }
  }
  const [small] = results;
  for (const [d, document] of documents.entries()) {
    if (d === 0) continue;
    for (const [step, label] of STEPS.entries()) {
      const mine = median(results[d].steps[step]);
      const against = median(small.steps[step]);
      console.log(
        `interact, ${document.label}: ${label} ${ms(mine)}, on 4 items ${ms(against)}, ratio ${ratio(mine, against)} (the input reached the page's listener after ${ms(median(results[d].reached[step]))}, on 4 items ${ms(median(small.reached[step]))})`,
      );
    }
  }
  // The plain copy holds as many rows as the largest column measured.
  const small4 = await quiet(documents[0].text, "quiet-0.vrl", 10000);
  for (const [d, document] of documents.entries()) {
    if (d === 0) continue;
    const { probe, stringify, focus, plainRow, plainEditableRow } = await quiet(
      document.text,
      `quiet-${d}.vrl`,
    );
    console.log(
      `interact, ${document.label}: longest page task while the open's work runs ${ms(probe.longest)} (at ${ms(probe.longestAt)} after the first column showed); with the steps' input ${ms(median(results[d].longest))}; a plain copy of 10,000 rows made in the 4-item page ${ms(small4.plainCopy)}`,
    );
    console.log(
      `interact, ${document.label}: a plain editable element in the column takes the focus in ${ms(focus)}, on 4 items ${ms(small4.focus)}`,
    );
    // Insert's own time in the page, from its key's listener, beside the plain row's.
    const inPage = (results, step) =>
      median(results.steps[step].map((time, round) => time - results.reached[step][round]));
    const insert = STEPS.indexOf("Insert → editor focused");
    console.log(
      `interact, ${document.label}: a plain row made below the first and its text focused, drawn after ${ms(plainRow)}, on 4 items ${ms(small4.plainRow)}, ratio ${ratio(plainRow, small4.plainRow)}; with the texts of the rows laid out made editable in its task, as editing makes them, ${ms(plainEditableRow)}, on 4 items ${ms(small4.plainEditableRow)}, ratio ${ratio(plainEditableRow, small4.plainEditableRow)}; Insert from its key's listener to drawn ${ms(inPage(results[d], insert))}, on 4 items ${ms(inPage(small, insert))}, ratio ${ratio(inPage(results[d], insert), inPage(small, insert))}`,
    );
    const written = [0, 1, 2].map(() => writeAndSync(folder, Buffer.from(document.text)));
    const baseline = stringify + median(written);
    const landed = median(results[d].landed);
    console.log(
      `interact, ${document.label}: the first save after the open on disk ${ms(landed)} after its Space key, stringify + write+fsync ${ms(baseline)}, ratio ${ratio(landed, baseline)}`,
    );
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
