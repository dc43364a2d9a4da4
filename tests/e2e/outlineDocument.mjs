// The large document of the real-application tests and benchmarks: 100 top-level folders sharing the other
// items as their tasks, every third item finished, written as the application writes a document.
import { readFileSync } from "node:fs";

export const FOLDERS = 100;
const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const DAY = Date.UTC(2026, 0, 5);

// Integer keys of the fractional order with two digits ("b00" < "b01" < ...), enough for 3,844
// siblings.
const positionOf = (i) => `b${DIGITS[Math.floor(i / 62)]}${DIGITS[i % 62]}`;
const idOf = (i) => `x${i.toString(36).padStart(23, "0")}`;

function record(n, parent, position, text) {
  const finished = n % 3 === 0;
  const stamp = new Date(DAY + n * 1000).toISOString();
  return itemRecord({ id: idOf(n), parent_id: parent, position, text, finished, stamp });
}

/** The document text of `count` items; folder f has the id `idOf(f)`. */
export function outlineDocument(count) {
  const items = [];
  for (let f = 0; f < Math.min(FOLDERS, count); f++) {
    items.push(record(f, "root", positionOf(f), `Folder ${f + 1}`));
  }
  for (let n = FOLDERS; n < count; n++) {
    const folder = n % FOLDERS;
    const sibling = Math.floor((n - FOLDERS) / FOLDERS);
    items.push(
      record(n, idOf(folder), positionOf(sibling), `Task ${n + 1} of folder ${folder + 1}`),
    );
  }
  return JSON.stringify(items);
}
outlineDocument.idOf = idOf;
outlineDocument.FOLDERS = FOLDERS;

/** One item record as the application writes it: top level, not finished, unless given. */
export function itemRecord({
  id,
  parent_id = "root",
  position,
  text,
  finished = false,
  stamp = "2026-03-07T10:00:00.000Z",
}) {
  return {
    id,
    parent_id,
    position,
    text,
    finished,
    finishedAt: finished ? stamp : null,
    trashed: false,
    trashedAt: null,
    createdAt: stamp,
    updatedAt: stamp,
  };
}

/** A document text of top-level items with the given texts, in that order, their ids `prefix`-led. */
export function documentOf(stamp, prefix, texts) {
  return JSON.stringify(
    texts.map((text, i) =>
      itemRecord({
        id: `${prefix}${String(i).padStart(24 - prefix.length, "0")}`,
        position: `a${i}`,
        text,
        stamp,
      }),
    ),
  );
}

/** The texts of a document's live top-level items in position order, or null if unreadable. */
export function topLevelTexts(file) {
  try {
    return JSON.parse(readFileSync(file, "utf8"))
      .filter((i) => !i.trashed && i.parent_id === "root")
      .sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0))
      .map((i) => i.text);
  } catch {
    return null;
  }
}
