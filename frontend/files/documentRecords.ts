import { turnsEvery } from "../app/nextTask";
import type { RootStore } from "../model/RootStore";

// How long a slice writes records before the page gets its turn again.
const SLICE_MS = 8;
// Items written between two looks at the clock.
const BETWEEN_CLOCK_READS = 256;

// A timer's turn: the slices leave the page a breath between them, as an idle task would.
const afterTimer = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Writes the records of a document just opened ahead of its first save, a slice per task: a save
 * joins the records its items keep, and without them the first commit after an open would write
 * every record while the page waits. Stops once `isOpen` says another file command has started.
 */
export async function prepareDocumentRecords(
  store: RootStore,
  isOpen: () => boolean,
): Promise<void> {
  const items = store.pool.items.slice();
  // Not in the open's own task: the first column is drawn first.
  await afterTimer();
  const turn = turnsEvery(SLICE_MS, afterTimer);
  for (let at = 0; at < items.length;) {
    if (!isOpen()) return;
    const end = Math.min(at + BETWEEN_CLOCK_READS, items.length);
    const texts: string[] = [];
    for (; at < end; at += 1) texts.push(items[at].documentRecord().json);
    // The engine keeps a text made piece by piece as a tree of its pieces until it is first read
    // whole, and then flattens it where it stands. Joined here, each record's text is flattened in
    // this slice; otherwise the first save's join would flatten them all in the key's task.
    void texts.join(",");
    await turn(BETWEEN_CLOCK_READS);
  }
}
