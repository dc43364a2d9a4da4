// One commit on a large document in the real application: a real Space key toggles an item, the
// commit serialises the whole pool and the host writes it. Two figures, each against baselines
// measured in the same run:
// - the page blocked: the longest gap in a heartbeat of page tasks between the key and the file
//   landing, against one JSON.stringify of the document's records in the same page;
// - the bytes on disk: from the key to the document renamed into place, against that stringify
//   plus a plain write and fsync of the same bytes beside it.
// A second baseline is the engine's own share: a bare script message carrying a text of the same
// size, which the host refuses unread, blocks the page while the engine copies the text and comes
// back once the host has it. The first commit after the open is printed on its own, and so is the
// first commit of a document opened again and left a while.
// Prints the medians and their ratios; asserts nothing.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { outlineDocument } from "../tests/e2e/outlineDocument.mjs";
import {
  benchRounds,
  harnessFor,
  launchOnEmpty,
  median,
  ms,
  nextLanding,
  ratio,
  startHeartbeat,
  stringifyInPage,
  writeAndSync,
} from "./lib.mjs";

const harness = await harnessFor("commit.mjs");

const rounds = benchRounds(5);
const COUNT = 100000;
// Long enough for an open's records to be written ahead of its first save.
const SETTLED_MS = 5000;

// Counts the heartbeat's gaps from the next Space key on.
function armInPage() {
  const heartbeat = window.__heartbeat;
  window.addEventListener(
    "keydown",
    () => {
      heartbeat.from = performance.now();
    },
    { capture: true, once: true },
  );
}

// Stops the heartbeat once the page is free again; answers the key's time and the longest gap.
function reportFromPage(done) {
  const heartbeat = window.__heartbeat;
  setTimeout(() => {
    heartbeat.running = false;
    done({ keyAt: performance.timeOrigin + heartbeat.from, longest: heartbeat.longest });
  }, 50);
}

// Times a bare script message of the document's text, read back through the same native command
// as an open: how long posting it blocks the page, and how long until the host's refusal is back.
// The message carries no token, so the host reads nothing of it.
function postInPage(path, done) {
  const middle = (times) => times.sort((a, b) => a - b)[1];
  window.vintrel.invoke("plugin:fs|read_text_file", { path }).then(
    async (text) => {
      const posted = [];
      const answered = [];
      for (let i = 0; i < 3; i++) {
        const started = performance.now();
        const answer = window.webkit.messageHandlers.vintrel.postMessage({ args: { text } });
        posted.push(performance.now() - started);
        await answer;
        answered.push(performance.now() - started);
      }
      done({ post: middle(posted), answer: middle(answered) });
    },
    (error) => done({ failed: String(error) }),
  );
}

async function inPage(browser, fn, ...args) {
  const answer = await browser.executeAsync(fn, ...args);
  if (answer.failed) throw new Error(answer.failed);
  return answer;
}

const folder = mkdtempSync(join(tmpdir(), "vintrel-bench-commit-"));
const path = join(folder, "large.vrl");
const text = outlineDocument(COUNT);
writeFileSync(path, text);
const bytes = Buffer.from(text);

// An empty document named at launch: its column shows once the page listens for documents.
const empty = join(folder, "empty.vrl");
writeFileSync(empty, "[]");
const app = await launchOnEmpty(harness, empty);
try {
  const { browser } = app;
  // Handed over as the host's file-opened event does, once the page listens; the first folder is
  // selected for the Space key.
  const open = async (document) => {
    await browser.execute((path) => window.vintrel.__emit("file-opened", path), document);
    if (document === empty) return;
    const target = await browser.$(`.item[data-id="${outlineDocument.idOf(0)}"]`);
    await target.waitForDisplayed({ timeout: 120000 });
    await target.click();
  };
  // One Space key: the longest gap in the page's tasks, and the time until the file landed.
  const commit = async () => {
    const landing = nextLanding(folder, "large.vrl");
    await browser.execute(startHeartbeat);
    await browser.execute(armInPage);
    await browser.keys(" ");
    const landedAt = await landing.landed;
    const { keyAt, longest } = await browser.executeAsync(reportFromPage);
    return { longest, landed: landedAt - keyAt };
  };
  await open(path);

  const blocked = [];
  const landed = [];
  const stringified = [];
  const written = [];
  const posted = [];
  const answered = [];
  for (let i = 0; i < rounds; i++) {
    const { longest, landed: after } = await commit();
    blocked.push(longest);
    landed.push(after);
    stringified.push((await inPage(browser, stringifyInPage, path)).ms);
    const baselines = await inPage(browser, postInPage, path);
    posted.push(baselines.post);
    answered.push(baselines.answer);
    written.push(writeAndSync(folder, bytes));
  }
  // The first commit of a document opened anew, once its records have long been written ahead,
  // as when a user opens a document and reads it before the first change.
  await open(empty);
  await open(path);
  await browser.pause(SETTLED_MS);
  const settled = await commit();
  // The first commit after the open stands apart; the later ones give the medians.
  const later = (xs) => (xs.length > 1 ? xs.slice(1) : xs);
  const stringify = median(stringified);
  const block = median(later(blocked));
  const disk = median(later(landed));
  const baseline = stringify + median(written);
  const post = median(posted);
  const answer = median(answered);
  const megabytes = (bytes.length / 1e6).toFixed(1);
  const label = `commit on ${COUNT} items (${megabytes} MB)`;
  console.log(
    `${label}: page blocked ${ms(block)}, JSON.stringify ${ms(stringify)}, ratio ${ratio(block, stringify)}`,
  );
  console.log(
    `${label}: on disk after ${ms(disk)}, stringify + write+fsync ${ms(baseline)}, ratio ${ratio(disk, baseline)}`,
  );
  console.log(
    `${label}: a bare script message of the text blocks the page ${ms(post)} and is answered after ${ms(answer)}; page blocked against stringify + that post ${ratio(block, stringify + post)}, on disk against stringify + write+fsync + that answer ${ratio(disk, baseline + answer)}`,
  );
  console.log(
    `${label}: the first commit after the open: page blocked ${ms(blocked[0])} (ratio ${ratio(blocked[0], stringify)}), on disk after ${ms(landed[0])} (ratio ${ratio(landed[0], baseline)})`,
  );
  console.log(
    `${label}: the first commit ${SETTLED_MS / 1000} s after an open: page blocked ${ms(settled.longest)} (ratio ${ratio(settled.longest, stringify)}), on disk after ${ms(settled.landed)} (ratio ${ratio(settled.landed, baseline)})`,
  );
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
