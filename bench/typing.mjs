// Typing and a huge item in the real application, with real X input (xdotool), each against a
// baseline measured in the same run:
// - typing: 60 characters typed into an item's editor, from the first key sent until all are in
//   the element and a frame has been drawn, against the same 60 characters typed into a plain
//   contenteditable element added to the same page; printed per key as well, in a document of 4
//   and of 10,000 items;
// - a huge item: from the rows of a document whose middle item holds millions of characters
//   showing, the longest gap in a heartbeat of page tasks and the longest wait of a key sent
//   meanwhile until the page sees it, for 1,000,000 and 5,000,000 characters.
// Prints the medians and their ratios; asserts nothing.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  answersOnceShown,
  longText,
  longTextDocument,
  longTextRowId,
  watchAnswers,
} from "../tests/e2e/longText.mjs";
import { itemRecord, outlineDocument } from "../tests/e2e/outlineDocument.mjs";
import { benchRounds, harnessFor, launchOnEmpty, median, ms, now } from "./lib.mjs";

const harness = await harnessFor("typing.mjs");
const { launch, mouseClick, toFront, waitForPage } = harness;

const rounds = benchRounds(5);
const TYPED = "The quick brown fox jumps over the lazy dog and runs far off";
if (TYPED.length !== 60) throw new Error("the typed text must be 60 characters");
const KEY_DELAY_MS = 12;
const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"]).toString());
const HUGE = [1_000_000, 5_000_000];
// How long the page must have answered promptly, after the rows show, for the watch to end.
const STEADY_MS = 2000;
const KEY_EVERY_MS = 100;
const stamp = "2026-03-07T10:00:00.000Z";
const record = (name, position, text) =>
  itemRecord({ id: name.padEnd(24, "0"), position, text, stamp });

// Page side: once the focused element holds `expected` characters, the time of the frame after.
function armTyping(expected) {
  const target = document.activeElement;
  const probe = { done: null };
  window.__typingProbe = probe;
  const check = () => {
    if ((target.textContent ?? "").length < expected) return;
    target.removeEventListener("input", check);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (probe.done = performance.timeOrigin + performance.now());
      channel.port2.postMessage(0);
    });
  };
  target.addEventListener("input", check);
}

function typingDone(done) {
  const wait = () => {
    const at = window.__typingProbe.done;
    if (at === null) setTimeout(wait, 20);
    else done(at);
  };
  wait();
}

// Page side: a plain editable element beside the columns, styled as an editor is, focused and empty.
function focusPlain() {
  let plain = document.getElementById("bench-plain");
  if (plain === null) {
    plain = document.createElement("div");
    plain.id = "bench-plain";
    plain.setAttribute("contenteditable", "plaintext-only");
    const style = getComputedStyle(document.querySelector(".editor"));
    Object.assign(plain.style, {
      position: "fixed",
      left: "8px",
      bottom: "8px",
      width: "300px",
      zIndex: "100",
      background: "white",
      font: style.font,
      overflowWrap: "anywhere",
      userSelect: "text",
      webkitUserSelect: "text",
    });
    document.body.append(plain);
  }
  plain.textContent = "";
  plain.focus();
  return document.activeElement === plain;
}

const typeText = (text) =>
  execFileSync("xdotool", ["type", "--delay", String(KEY_DELAY_MS), "--clearmodifiers", text]);
const pressKey = (key) => execFileSync("xdotool", ["key", "--clearmodifiers", key]);

/** The web process of the launch whose folders are under `home`: the page's process. */
function pageProcess(home) {
  const mark = `XDG_DATA_HOME=${join(home, "data")}\0`;
  const found = readdirSync("/proc").find((entry) => {
    try {
      return (
        /^\d+$/.test(entry) &&
        readFileSync(`/proc/${entry}/comm`, "utf8").startsWith("WebKitWebProces") &&
        readFileSync(`/proc/${entry}/environ`, "utf8").includes(mark)
      );
    } catch {
      return false; // ended while we looked, or not ours to read
    }
  });
  if (found === undefined) throw new Error("no web process found for the launch");
  return found;
}

/** Processor time in ms of the page's main thread, where its script, layout and painting run. */
function mainThreadMs(pid) {
  const stat = readFileSync(`/proc/${pid}/task/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS;
}

// From the first key sent until all are shown, on the clock and on the page's main thread: the
// thread's time does not count the waits for a processor of a loaded machine.
async function typeAndTime(browser, pid, expected) {
  await browser.execute(armTyping, expected);
  const sent = now();
  const before = mainThreadMs(pid);
  typeText(TYPED);
  const shown = (await browser.executeAsync(typingDone)) - sent;
  return { shown, thread: mainThreadMs(pid) - before };
}

// Typing in a document of `text` whose first top-level item has the id `firstId`.
async function typingFigures(folder, text, firstId) {
  const file = join(folder, "typing.vrl");
  writeFileSync(file, text);
  const app = await launch({ args: [file] });
  try {
    const { browser } = app;
    await waitForPage(browser);
    const first = await browser.$(`.item[data-id="${firstId}"]`);
    await first.waitForDisplayed({ timeout: 60000 });
    toFront(app);
    await mouseClick(browser, first);
    await browser.waitUntil(
      () => browser.execute(() => document.querySelector('[data-state="selected"]') !== null),
      { timeout: 10000, timeoutMsg: "the click did not select the first row" },
    );
    const pid = pageProcess(app.home);
    const plain = [];
    const editor = [];
    for (let i = 0; i < rounds; i++) {
      if (!(await browser.execute(focusPlain))) throw new Error("the plain element took no focus");
      plain.push(await typeAndTime(browser, pid, TYPED.length));
      // Back to the rows: Insert makes a new item after the selected one and edits it.
      await browser.execute(() => document.activeElement?.blur());
      pressKey("Insert");
      await browser.waitUntil(
        () =>
          browser.execute(
            () =>
              document.activeElement?.classList.contains("editor") === true &&
              document.activeElement.isContentEditable &&
              document.activeElement.textContent === "",
          ),
        { timeout: 10000, timeoutMsg: "the new item's editor did not take the focus" },
      );
      editor.push(await typeAndTime(browser, pid, TYPED.length));
      pressKey("Escape");
      await browser.waitUntil(
        () => browser.execute(() => document.querySelector('[data-state="editing"]') === null),
        { timeout: 10000, timeoutMsg: "Escape did not end the editing" },
      );
    }
    return { plain, editor };
  } finally {
    await app.close();
  }
}

// Page side: one layout of a plain element holding `text`, as wide and in the same font as the
// long row's editor: the engine's own cost of laying that text out.
function plainLayout(text, editorSelector) {
  const editor = document.querySelector(editorSelector);
  const plain = document.createElement("div");
  const style = getComputedStyle(editor);
  Object.assign(plain.style, {
    position: "absolute",
    left: "0",
    top: "0",
    width: `${editor.getBoundingClientRect().width}px`,
    font: style.font,
    whiteSpace: style.whiteSpace,
    overflowWrap: style.overflowWrap,
  });
  plain.textContent = text;
  const started = performance.now();
  document.body.append(plain);
  void plain.getBoundingClientRect().height;
  const ms = performance.now() - started;
  plain.remove();
  return ms;
}

async function hugeFigures(folder, length) {
  const file = join(folder, `huge-${length}.vrl`);
  const text = longText(length);
  writeFileSync(file, longTextDocument(text));
  const empty = join(folder, "empty.vrl");
  writeFileSync(empty, "[]");
  const app = await launchOnEmpty(harness, empty, 600000);
  try {
    const { browser } = app;
    toFront(app);
    const row = `.item-container[data-id="${longTextRowId("shortb")}"]`;
    await browser.execute(watchAnswers, row);
    // Keys sent while the page works, from a loop of its own: the driver's calls wait for the
    // page, so they cannot send keys while it is held. Each line is a key's sending time in ns.
    const sender = spawn(
      "sh",
      ["-c", `while :; do date +%s%N; xdotool key shift; sleep ${KEY_EVERY_MS / 1000}; done`],
      { stdio: ["ignore", "pipe", "inherit"] },
    );
    let sentText = "";
    sender.stdout.on("data", (chunk) => (sentText += chunk));
    let state;
    try {
      await browser.execute((path) => window.vintrel.__emit("file-opened", path), file);
      // Once the rows show and the page has answered promptly for STEADY_MS.
      state = await browser.executeAsync(answersOnceShown, STEADY_MS, true);
    } finally {
      sender.kill();
    }
    // The n-th key seen answers the n-th key sent. A key counts from the rows showing when it was
    // sent after they showed; keys sent while the open held the page wait for all of it.
    const sent = sentText
      .split("\n")
      .filter(Boolean)
      .map((line) => Number(BigInt(line) / 1000n) / 1000);
    const waits = state.keys
      .slice(0, sent.length)
      .map((at, i) => ({ at: sent[i], wait: at - sent[i] }));
    const longestWait = (keys) => Math.max(0, ...keys.map(({ wait }) => wait));
    const layout = await browser.execute(
      plainLayout,
      text,
      `.item[data-id="${longTextRowId("long")}"] .editor`,
    );
    return {
      longestShown: state.longestShown,
      keyWaitShown: longestWait(waits.filter(({ at }) => at >= state.shownAt)),
      longest: state.longest,
      keyWait: longestWait(waits),
      layout,
    };
  } finally {
    await app.close();
  }
}

const folder = mkdtempSync(join(tmpdir(), "vintrel-bench-typing-"));
try {
  const names = ["alpha", "bravo", "charlie", "delta"];
  const small = JSON.stringify(names.map((name, at) => record(name, `a${at}`, `Item ${name}`)));
  const documents = [
    ["4 items", small, "alpha".padEnd(24, "0")],
    ["10000 items", outlineDocument(10000), outlineDocument.idOf(0)],
  ];
  const perKey = (value) => `${(value / TYPED.length).toFixed(1)} ms`;
  for (const [label, text, firstId] of documents) {
    const { plain, editor } = await typingFigures(folder, text, firstId);
    const figure = (runs, key) => median(runs.map((run) => run[key]));
    const [editorMs, plainMs] = [figure(editor, "shown"), figure(plain, "shown")];
    const [editorThread, plainThread] = [figure(editor, "thread"), figure(plain, "thread")];
    console.log(
      `typing ${TYPED.length} characters (xdotool, ${KEY_DELAY_MS} ms key delay) in ${label}: all shown after ${ms(editorMs)} in an item editor (${perKey(editorMs)} a key), ${ms(plainMs)} in a plain contenteditable (${perKey(plainMs)} a key), ratio ${(editorMs / plainMs).toFixed(2)}; the page's main thread ${perKey(editorThread)} a key against ${perKey(plainThread)}, ratio ${(editorThread / plainThread).toFixed(2)}`,
    );
  }
  const huge = [];
  for (const length of HUGE) huge.push({ length, ...(await hugeFigures(folder, length)) });
  for (const { length, longestShown, keyWaitShown, longest, keyWait, layout } of huge) {
    console.log(
      `an item of ${length} characters: from its rows showing, longest page gap ${ms(longestShown)}, longest key wait ${ms(keyWaitShown)}; from the open, longest page gap ${ms(longest)}, longest key wait ${ms(keyWait)}, against one layout of a plain element of that text ${ms(layout)} (ratio ${(longest / layout).toFixed(2)})`,
    );
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
