// The large document of the real-application tests and benchmarks: 100 top-level folders sharing the other
// items as their tasks, every third item finished, written as the application writes a document.
const FOLDERS = 100;
const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const DAY = Date.UTC(2026, 0, 5);

// Integer keys of the fractional order with two digits ("b00" < "b01" < ...), enough for 3,844
// siblings.
const positionOf = (i) => `b${DIGITS[Math.floor(i / 62)]}${DIGITS[i % 62]}`;
const idOf = (i) => `x${i.toString(36).padStart(23, "0")}`;

function record(n, parent, position, text) {
  const finished = n % 3 === 0;
  const stamp = new Date(DAY + n * 1000).toISOString();
  return {
    id: idOf(n),
    parent_id: parent,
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
