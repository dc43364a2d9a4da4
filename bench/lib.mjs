// What the benchmarks of the real application share: the launch, the clock and the figures, the
// plain baselines beside a save, and the page-side heartbeat. Each benchmark takes the executable
// as its first argument.
import { closeSync, fsyncSync, openSync, rmSync, watch, writeSync } from "node:fs";
import { join } from "node:path";

/** The rounds a benchmark runs: BENCH_ROUNDS, or its own default. */
export const benchRounds = (fallback) => Number(process.env.BENCH_ROUNDS ?? fallback);

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
/** The shared wall clock, in ms, as the page's performance.timeOrigin + performance.now(). */
export const now = () => performance.timeOrigin + performance.now();
export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const ms = (value) => `${value.toFixed(0)} ms`;
export const ratio = (value, against) => (value / against).toFixed(2);

/**
 * Takes the executable from the command line for the harness, which reads it as it loads, and
 * answers the harness. `script` names the benchmark in the usage line.
 */
export async function harnessFor(script) {
  const [binary] = process.argv.slice(2);
  if (!binary) throw new Error(`usage: node bench/${script} <vintrel executable>`);
  process.env.VINTREL_BINARY = binary;
  return import("../tests/e2e/harness.mjs");
}

/**
 * Launches on the empty document `empty` and resolves once its column shows (the page then
 * listens for documents), with scripts allowed `scriptMs`.
 */
export async function launchOnEmpty(harness, empty, scriptMs = 180000) {
  const app = await harness.launch({ args: [empty] });
  try {
    await harness.waitForPage(app.browser);
    await (await app.browser.$("button*=Create a new item")).waitForDisplayed({ timeout: 15000 });
    await app.browser.setTimeout({ script: scriptMs });
    return app;
  } catch (error) {
    await app.close();
    throw error;
  }
}

/** A plain write and fsync of `bytes` to a new file in `folder`: the time it took. */
export function writeAndSync(folder, bytes) {
  const path = join(folder, "plain.bin");
  const started = performance.now();
  const fd = openSync(path, "w");
  writeSync(fd, bytes);
  fsyncSync(fd);
  closeSync(fd);
  const took = performance.now() - started;
  rmSync(path);
  return took;
}

/** `landed` resolves with the time at which `name` is next renamed into place in `folder`. */
export function nextLanding(folder, name) {
  let watcher;
  const landed = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`${name} was not written within 120 s`));
    }, 120000);
    watcher = watch(folder, (event, changed) => {
      if (event !== "rename" || changed !== name) return;
      const at = now();
      clearTimeout(timer);
      watcher.close();
      resolve(at);
    });
  });
  return { landed, cancel: () => watcher.close() };
}

// Page side: times JSON.stringify of the document's records, read back through the same native
// command as an open; the middle of three.
export function stringifyInPage(path, done) {
  window.vintrel.invoke("plugin:fs|read_text_file", { path }).then(
    (text) => {
      const items = JSON.parse(text);
      const times = [];
      for (let i = 0; i < 3; i++) {
        const started = performance.now();
        JSON.stringify(items);
        times.push(performance.now() - started);
      }
      done({ ms: times.sort((a, b) => a - b)[1] });
    },
    (error) => done({ failed: String(error) }),
  );
}

// Page side: a heartbeat of page tasks in `window.__heartbeat`. Once the probe sets `from` (a
// performance.now() time), it keeps the longest gap between two tasks from then on, and where
// that gap began after `from`. Ends when `running` is cleared.
export function startHeartbeat() {
  const heartbeat = { from: null, longest: 0, longestFrom: 0, running: true };
  // Held by the heartbeat, so that the engine does not collect the channel between two ticks.
  const channel = new MessageChannel();
  heartbeat.channel = channel;
  let last = performance.now();
  channel.port1.onmessage = () => {
    const at = performance.now();
    if (heartbeat.from !== null) {
      const start = Math.max(last, heartbeat.from);
      if (at - start > heartbeat.longest) {
        heartbeat.longest = at - start;
        heartbeat.longestFrom = start - heartbeat.from;
      }
    }
    last = at;
    if (heartbeat.running) channel.port2.postMessage(0);
  };
  window.__heartbeat = heartbeat;
  channel.port2.postMessage(0);
}
