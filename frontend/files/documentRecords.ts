import type { RootStore } from "../model/RootStore";

// How long a slice writes records before the page gets its turn again.
const SLICE_MS = 8;
// Items written between two looks at the clock.
const BETWEEN_CLOCK_READS = 256;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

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
  let at = 0;
  while (at < items.length) {
    await nextTask();
    if (!isOpen()) return;
    const until = performance.now() + SLICE_MS;
    do {
      const end = Math.min(at + BETWEEN_CLOCK_READS, items.length);
      for (; at < end; at += 1) items[at].documentRecord();
    } while (at < items.length && performance.now() < until);
  }
}
