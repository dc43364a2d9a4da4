// The plain-text checklist in which items travel through the clipboard:
//   "- [ ] Milk\n  - [x] Eggs"
// two spaces of indent per level, a mark, the raw text; LF between lines, none after the last.
import type { Item } from "../../model/Item";
import { walkPreorder } from "../../model/treeWalk";
import type { RootStore } from "../../app/RootStore";

export interface ParsedItem {
  text: string;
  finished: boolean;
  children: ParsedItem[];
}

export interface ParsedLine {
  depth: number;
  item: ParsedItem;
}

const LINE = /^(\s*)- \[(x| )\] (.+)$/i;

// The longest text the engines we run on can hold (V8's limit; JavaScriptCore's is higher). Two
// spaces per level make the checklist of a deep outline grow with the square of its depth.
const LONGEST_TEXT = 2 ** 29 - 24;

function lineOf(item: Item, depth: number): string {
  return "  ".repeat(depth) + "- " + (item.finished ? "[x]" : "[ ]") + " " + item.text;
}

/**
 * The items with their subtrees in checklist order, each with its depth. A document may hold
 * cycles or repeated ids, so each id is taken once.
 */
function checklistOrder(items: readonly Item[], store: RootStore): Array<readonly [Item, number]> {
  const ordered: Array<readonly [Item, number]> = [];
  walkPreorder<readonly [Item, number]>(
    items.map((item) => [item, 0] as const),
    (entry) => {
      ordered.push(entry);
      const [item, depth] = entry;
      return store.pool.getItemsByParentId(item.id).map((child) => [child, depth + 1] as const);
    },
    ([item]) => item.id,
  );
  return ordered;
}

function checklistText(ordered: ReadonlyArray<readonly [Item, number]>): string {
  let length = Math.max(0, ordered.length - 1);
  for (const [item, depth] of ordered) length += 2 * depth + 6 + item.text.length;
  if (length > LONGEST_TEXT) {
    throw new Error(
      `The checklist would hold ${length} characters, more than a text can hold: copy fewer levels`,
    );
  }
  return ordered.map(([item, depth]) => lineOf(item, depth)).join("\n");
}

/** The checklist of the items with their whole subtrees; throws when no text could hold it. */
export function formatItemsAsText(items: readonly Item[], store: RootStore): string {
  return checklistText(checklistOrder(items, store));
}

/** Top-level items with their children; a deeper line hangs under the nearest shallower one. */
export function buildItemTree(lines: readonly ParsedLine[]): ParsedItem[] {
  const roots: ParsedItem[] = [];
  const stack: ParsedLine[] = [];
  for (const line of lines) {
    while (stack.length > 0 && stack[stack.length - 1].depth >= line.depth) stack.pop();
    if (stack.length === 0) roots.push(line.item);
    else stack[stack.length - 1].item.children.push(line.item);
    stack.push(line);
  }
  return roots;
}

export function parseTextToItems(text: string): ParsedItem[] {
  const lines: ParsedLine[] = [];
  for (const raw of text.split("\n")) {
    // Text copied elsewhere may end its lines with CR LF; the pattern's "$" would refuse them.
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line.trim() === "") continue;
    const match = LINE.exec(line);
    if (match === null) continue;
    lines.push({
      depth: match[1].length / 2,
      item: { text: match[3].trim(), finished: match[2].toLowerCase() === "x", children: [] },
    });
  }
  return buildItemTree(lines);
}
