import {
  afterNextFrame,
  backgroundTurn,
  nextTask,
  turnsEvery,
  type Turn,
} from "../shared/nextTask";
import { joinDocumentTexts, type TakenDocument } from "../model/PoolStore";
import type { RootStore } from "../app/RootStore";
import type { DocumentContent } from "./saveQueue";

// How long a slice writes records before the page gets its turn again.
const SLICE_MS = 8;
// Items written between two looks at the clock.
const BETWEEN_CLOCK_READS = 256;
// From this many records a save's text, made after the commit's task (`MADE_AFTER_FRAME_FROM`), is
// joined a run of records per turn and handed to the host in a task of its own: joined at once,
// the join and the hand-over would hold the page as one long task.
export const JOINED_LATER_FROM = 20000;
// Records joined between two looks at the clock.
const JOINED_PER_TURN = 5000;
// From this many records a save's text is not made in the commit's task: a text at hand is joined
// and handed to the host after the commit's frame (some 10 ms on 10,000 records), and the records
// still to be written start in the next task; either would hold the key that made the commit. A
// smaller document's text costs the key less than the wait would delay its landing.
export const MADE_AFTER_FRAME_FROM = 5000;

// A timer's turn, held back a moment after an input: the slices leave the page a breath between
// them, as an idle task would, and leave the user's keys and clicks the page to themselves.
const afterTimer = () => backgroundTurn();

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
  await writeInSlices(
    items.length,
    turnsEvery(SLICE_MS, afterTimer),
    (at) => items[at].documentRecord().json,
    isOpen,
  );
}

/**
 * The text a save writes, of the pool as it stands now. Right after an open, before the records
 * are all written ahead, the ones still missing are written a slice per task from the records as
 * they stand now, and the save waits for the text: the first change of a large document would
 * otherwise hold the page while most of its text is written. A large document's records are taken
 * now, and written and joined after the commit's task (`MADE_AFTER_FRAME_FROM`).
 */
export function documentTextToSave(store: RootStore): DocumentContent {
  const { pool } = store;
  const taken = pool.takeDocumentRecords();
  const { texts } = taken;
  // Given back once joined, for the next take to write into: a save that fails before keeps
  // them, and that take writes into a copy.
  const joined = (text: string) => {
    pool.giveBack(taken);
    return text;
  };
  if (texts.length >= MADE_AFTER_FRAME_FROM) {
    // The records still to be written start in the next task rather than after the frame: the
    // first save after an open waits for them, and would land a frame later.
    const written =
      taken.later.length === 0 ? afterNextFrame() : nextTask().then(() => writeTakenRecords(taken));
    return written
      .then(() =>
        texts.length >= JOINED_LATER_FROM ? joinInSlices(texts) : joinDocumentTexts(texts),
      )
      .then(joined);
  }
  if (taken.later.length === 0) return joined(joinDocumentTexts(texts));
  return writeTakenRecords(taken).then(() => joined(joinDocumentTexts(texts)));
}

/** The document text of `texts`, as `joinDocumentTexts` makes it, a run of records per turn. */
async function joinInSlices(texts: string[]): Promise<string> {
  const turn = turnsEvery(SLICE_MS);
  const runs: string[] = [];
  for (let at = 0; at < texts.length; at += JOINED_PER_TURN) {
    if (at > 0) await turn(JOINED_PER_TURN);
    runs.push(texts.slice(at, at + JOINED_PER_TURN).join(","));
  }
  await turn(texts.length);
  const text = joinDocumentTexts(runs);
  // The host is handed the text in a task of its own: the hand-over copies all of it again.
  await nextTask();
  return text;
}

function writeTakenRecords({ items, texts, later, records }: TakenDocument): Promise<void> {
  // The next task rather than a timer's turn, unlike the writing ahead: a save waits for these.
  return writeInSlices(later.length, turnsEvery(SLICE_MS), (nth) => {
    const at = later[nth];
    texts[at] = items[at].writeTakenRecord(records[nth]);
    return texts[at];
  });
}

/**
 * Writes `count` record texts, `write(nth)` making each, a slice per turn; stops before a slice
 * once `goOn` says so.
 */
async function writeInSlices(
  count: number,
  turn: Turn,
  write: (nth: number) => string,
  goOn: () => boolean = () => true,
): Promise<void> {
  for (let nth = 0; nth < count;) {
    if (nth > 0) await turn(BETWEEN_CLOCK_READS);
    if (!goOn()) return;
    const end = Math.min(nth + BETWEEN_CLOCK_READS, count);
    const texts: string[] = [];
    for (; nth < end; nth += 1) texts.push(write(nth));
    // The engine keeps a text made piece by piece as a tree of its pieces until it is first read
    // whole, and then flattens it where it stands. Joined here, each record's text is flattened in
    // this slice; otherwise the save's join would flatten them all in one task.
    void texts.join(",");
  }
}
