// A document whose middle item holds a very long text, and the page-side watch of how promptly
// the page answers while it opens: shared by the real-application tests and the benchmarks.
import { itemRecord } from "./outlineDocument.mjs";

const STAMP = "2026-03-07T10:00:00.000Z";

/** `length` characters without a space, so the engine keeps no measured words between layouts. */
export const longText = (length) =>
  "Loremipsumdolorsitamet".repeat(length / 22 + 1).slice(0, length);

/** The id of the row named `name` in longTextDocument: "shorta", "long" or "shortb". */
export const longTextRowId = (name) => name.padEnd(24, "0");

/** Three top-level rows: "Short one", then `text`, then "Short two". */
export function longTextDocument(text) {
  const record = (name, position, value) =>
    itemRecord({ id: longTextRowId(name), position, text: value, stamp: STAMP });
  return JSON.stringify([
    record("shorta", "a0", "Short one"),
    record("long", "a1", text),
    record("shortb", "a2", "Short two"),
  ]);
}

// Page side: a heartbeat of page tasks from now on, and the time of each key that reaches the
// page. The rows count as shown once `rowSelector` exists and the frame after its first frame has
// been drawn: the engine lays new rows out after the callbacks of their first frame. `longest` is
// the longest gap between two tasks from now on, `longestShown` from the rows shown on: time the
// window could not answer an input. Read with answersOnceShown.
export function watchAnswers(rowSelector) {
  const watch = { shownAt: null, steadySince: null, longest: 0, longestShown: 0, keys: [] };
  window.__answers = watch;
  let last = performance.now();
  let framed = false;
  const beat = () => {
    const at = performance.now();
    const gap = at - last;
    last = at;
    watch.longest = Math.max(watch.longest, gap);
    if (watch.shownAt !== null) {
      watch.longestShown = Math.max(watch.longestShown, gap);
      if (gap > 50) watch.steadySince = at;
    } else if (!framed && document.querySelector(rowSelector) !== null) {
      framed = true;
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            watch.shownAt = performance.now();
            watch.steadySince = watch.shownAt;
            last = watch.shownAt;
          };
          channel.port2.postMessage(0);
        }),
      );
    }
    if (window.__answers === watch) setTimeout(beat, 0);
  };
  const key = () => watch.keys.push(performance.timeOrigin + performance.now());
  window.addEventListener("keydown", key, { capture: true });
  setTimeout(beat, 0);
}

// Page side: ends the watch once the rows have shown `quietMs` ago, or with `steady` once the page
// has answered within 50 ms for `quietMs` since they showed; answers what it saw, `shownAt` on the
// shared wall clock.
export function answersOnceShown(quietMs, steady, done) {
  const watch = window.__answers;
  const check = () => {
    const since = steady ? watch.steadySince : watch.shownAt;
    if (since === null || performance.now() - since < quietMs) return setTimeout(check, 100);
    window.__answers = null;
    done({ ...watch, shownAt: performance.timeOrigin + watch.shownAt });
  };
  check();
}
