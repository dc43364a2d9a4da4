import { compareByPosition } from "../model/positions";
import { walkPreorder } from "../model/treeWalk";
import type { RootStore } from "../app/RootStore";

/** One ticket: the item it is made from and the texts drawn on it, all whole. */
export interface PrintItem {
  id: string;
  title: string;
  /** Texts of the folder's direct tasks; empty on a task ticket. */
  checklist: string[];
  /** Ancestors' texts, top-level first; empty while the breadcrumb switch is off. */
  breadcrumb: string[];
}

export const PRINT_OPTIONS = [
  "individual",
  "individual_recursive",
  "folder_or_task",
  "folder_or_task_recursive",
] as const;

type PoolReader = Pick<RootStore, "pool">;

function isTask(id: string, store: PoolReader): boolean {
  return store.pool.countItemsByParentId(id) === 0;
}

function childIds(id: string, store: PoolReader): string[] {
  return store.pool.getItemsByParentId(id).map((child) => child.id);
}

/** Texts of the ancestors, top-level first; a missing ancestor or a loop ends the walk. */
export function getBreadcrumb(itemId: string, store: PoolReader): string[] {
  const item = store.pool.getItemById(itemId);
  if (item === undefined) return [];
  const texts: string[] = [];
  const visited = new Set<string>([item.id]);
  let reference = item.parent_id;
  while (reference !== "root" && reference !== "trash" && !visited.has(reference)) {
    const ancestor = store.pool.getItemById(reference);
    if (ancestor === undefined) break;
    visited.add(reference);
    texts.push(ancestor.text);
    reference = ancestor.parent_id;
  }
  return texts.reverse();
}

function taskTicket(id: string, store: PoolReader, printBreadcrumb: boolean): PrintItem | null {
  const item = store.pool.getItemById(id);
  if (item === undefined) return null;
  return {
    id: item.id,
    title: item.text,
    checklist: [],
    breadcrumb: printBreadcrumb ? getBreadcrumb(item.id, store) : [],
  };
}

function folderTicket(id: string, store: PoolReader, printBreadcrumb: boolean): PrintItem | null {
  const item = store.pool.getItemById(id);
  if (item === undefined) return null;
  const checklist = store.pool
    .getItemsByParentId(id)
    .filter((child) => isTask(child.id, store))
    .map((child) => child.text);
  if (checklist.length === 0) return null;
  return {
    id: item.id,
    title: item.text,
    checklist,
    breadcrumb: printBreadcrumb ? getBreadcrumb(item.id, store) : [],
  };
}

/** How a print option finds its tickets: the ticket an id makes, and where a walk goes on. */
interface Collector {
  readonly ticket: (id: string, store: PoolReader, printBreadcrumb: boolean) => PrintItem | null;
  /** The ids to walk next, in order; absent, only the given ids make tickets. */
  readonly next?: (id: string, store: PoolReader) => readonly string[];
}

const LEAVES: Collector = {
  ticket: (id, store, printBreadcrumb) =>
    isTask(id, store) ? taskTicket(id, store, printBreadcrumb) : null,
};
const LEAVES_BELOW: Collector = { ...LEAVES, next: childIds };
const FOLDERS: Collector = { ticket: folderTicket };
const FOLDERS_BELOW: Collector = {
  ticket: folderTicket,
  next: (id, store) =>
    store.pool.getItemById(id) === undefined || isTask(id, store)
      ? []
      : childIds(id, store).filter((child) => !isTask(child, store)),
};

/**
 * The tickets of the ids, in their order; with `next`, of each id's walk in outline order. An id
 * already met on one id's walk is not walked again, so a damaged outline whose parents loop ends.
 */
function collect(
  collector: Collector,
  ids: readonly string[],
  store: PoolReader,
  printBreadcrumb: boolean,
): PrintItem[] {
  const tickets: PrintItem[] = [];
  const take = (id: string) => {
    const ticket = collector.ticket(id, store, printBreadcrumb);
    if (ticket !== null) tickets.push(ticket);
  };
  const { next } = collector;
  for (const startId of ids) {
    if (next === undefined) take(startId);
    else {
      walkPreorder([startId], (id) => {
        take(id);
        return next(id, store);
      });
    }
  }
  return tickets;
}

/** Task tickets for the ids that are tasks, in the order of the ids. */
export function collectLeafItems(
  ids: readonly string[],
  store: PoolReader,
  printBreadcrumb: boolean,
): PrintItem[] {
  return collect(LEAVES, ids, store, printBreadcrumb);
}

/** Task tickets for every task among or under the ids, in outline order. */
export function collectLeafItemsRecursive(
  ids: readonly string[],
  store: PoolReader,
  printBreadcrumb: boolean,
): PrintItem[] {
  return collect(LEAVES_BELOW, ids, store, printBreadcrumb);
}

/** The ids that name an item, in position order; equal keys keep the order given. */
function sortByPosition(ids: readonly string[], store: PoolReader): string[] {
  return ids
    .map((id) => store.pool.getItemById(id))
    .filter((item) => item !== undefined)
    .sort(compareByPosition)
    .map((item) => item.id);
}

/** The tickets for the ids handed to the print dialog, in print order. */
export function buildPrintItems(
  firstLevelItemIds: readonly string[],
  printOption: string,
  printBreadcrumb: boolean,
  store: PoolReader,
): PrintItem[] {
  const sortedIds = sortByPosition(firstLevelItemIds, store);
  console.log("sortedFirstLevelItemsId", sortedIds);
  switch (printOption) {
    case "individual":
      return collectLeafItems(sortedIds, store, printBreadcrumb);
    case "individual_recursive":
      return collectLeafItemsRecursive(sortedIds, store, printBreadcrumb);
    case "folder_or_task":
      return [
        ...collectLeafItems(sortedIds, store, printBreadcrumb),
        ...collect(FOLDERS, sortedIds, store, printBreadcrumb),
      ];
    case "folder_or_task_recursive":
      return [
        ...collectLeafItems(sortedIds, store, printBreadcrumb),
        ...collect(FOLDERS_BELOW, sortedIds, store, printBreadcrumb),
      ];
    default:
      return [];
  }
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/**
 * The text cut to `maxLength` UTF-16 units, ending in "..." when cut. A cut that would split a
 * surrogate pair drops the pair's first half instead, so no broken character is ever drawn.
 */
export function truncateText(text: string, maxLength: number): string {
  if (text.length <= maxLength) return text;
  let end = Math.max(0, maxLength - 3);
  if (end > 0 && isHighSurrogate(text.charCodeAt(end - 1))) end -= 1;
  return text.slice(0, end) + "...";
}

/** Text entries of the tickets: each title, breadcrumb entry and checklist entry counts once. */
export function countPrintLines(printItems: readonly PrintItem[]): number {
  let count = 0;
  for (const item of printItems) count += 1 + item.breadcrumb.length + item.checklist.length;
  return count;
}
