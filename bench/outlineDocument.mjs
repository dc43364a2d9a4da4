// The benchmarks' documents of the real application: 100 top-level folders sharing the rest of
// the items as their tasks, written as the application writes a document.
const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

export const FOLDERS = 100;

// Integer keys of the fractional order with two digits ("b00" < "b01" < ...), enough for 3,844
// siblings.
const positionOf = (i) => `b${DIGITS[Math.floor(i / 62)]}${DIGITS[i % 62]}`;
const idOf = (i) => `x${i.toString(36).padStart(23, "0")}`;

/** The document text of `count` items; the first column lists "Folder 1" to "Folder 100". */
export function outlineDocument(count) {
  const items = [];
  const day = Date.UTC(2026, 0, 5);
  const record = (n, parent, position, text) => {
    const finished = n % 3 === 0;
    const stamp = new Date(day + n * 1000).toISOString();
    items.push({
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
    });
  };
  for (let f = 0; f < FOLDERS; f++) record(f, "root", positionOf(f), `Folder ${f + 1}`);
  for (let n = FOLDERS; n < count; n++) {
    const folder = n % FOLDERS;
    const sibling = Math.floor((n - FOLDERS) / FOLDERS);
    record(n, idOf(folder), positionOf(sibling), `Task ${n + 1} of folder ${folder + 1}`);
  }
  return JSON.stringify(items);
}
