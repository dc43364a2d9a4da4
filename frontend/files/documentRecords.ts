import { turnsEvery } from "../app/nextTask";
import { joinDocumentTexts, type TakenDocument } from "../model/PoolStore";
import type { RootStore } from "../model/RootStore";
import type { DocumentContent } from "./saveQueue";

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

/**
 * The text a save writes, of the pool as it stands now. Right after an open, before the records
 * are all written ahead, the ones still missing are written a slice per task from the records as
 * they stand now, and the save waits for the text: the first change of a large document would
 * otherwise hold the page while most of its text is written.
 */
export function documentTextToSave(store: RootStore): DocumentContent {
  const taken = store.pool.takeDocumentRecords();
  if (taken.later.length === 0) return joinDocumentTexts(taken.texts);
  return writeTakenRecords(taken).then(() => joinDocumentTexts(taken.texts));
}

async function writeTakenRecords({ items, texts, later, records }: TakenDocument): Promise<void> {
  // The next task rather than a timer's turn, unlike the writing ahead: a save waits for these.
  const turn = turnsEvery(SLICE_MS);
  for (let nth = 0; nth < later.length;) {
    await turn(BETWEEN_CLOCK_READS);
    const end = Math.min(nth + BETWEEN_CLOCK_READS, later.length);
    const written: string[] = [];
    for (; nth < end; nth += 1) {
      const at = later[nth];
      texts[at] = items[at].writeTakenRecord(records[nth]);
      written.push(texts[at]);
    }
    // Flattened in this slice, as the records written ahead are.
    void written.join(",");
  }
}
