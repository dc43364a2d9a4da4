import { reaction, untracked } from "mobx";
import { useLayoutEffect, useState, type RefObject } from "react";
import type { Column } from "../../model/Column";
import type { ColumnItem, RowState } from "../../model/ColumnItem";
import type { UiStore } from "../../model/UiStore";
import { useStore } from "../../model/StoreContext";
import {
  AT_ONCE,
  frameSlices,
  groupsOf,
  laidOut,
  rowSectionsIn,
  skippedWhole,
  unclippedOf,
} from "./farRows";

/** State words that look like "none" but for the cursor, which the stylesheet reads off the word. */
export const QUIET_WORDS: ReadonlySet<RowState> = new Set(["none", "can-editing", "dragging"]);

/** The row state to draw by: a quiet word is drawn as "none", so a change among them draws nothing. */
export function drawnState(state: RowState): RowState {
  return QUIET_WORDS.has(state) ? "none" : state;
}

// What the word of a row that shows nothing of its own follows: the rules rows take their state
// by, and whether an item is being edited.
function quietKey(ui: UiStore): string {
  return `${ui.rowRules} ${ui.isEditingAny}`;
}

// The column's entry of the row with `id` at `at`: the rows stand in the order of the entries,
// unless the column is still to be drawn anew or a dragged row's copy stands among them, and then
// the entry is found by its id.
function entryFinder(column: Column): (at: number, id: string | null) => ColumnItem | undefined {
  const entries = column.columnItems;
  let byId: Map<string, ColumnItem> | undefined;
  return (at, id) => {
    const entry: ColumnItem | undefined = entries[at];
    if (entry?.item.peek("id") === id) return entry;
    byId ??= new Map(entries.map((each) => [each.item.peek("id"), each]));
    return byId.get(id ?? "");
  };
}

// Gives each of these rows that shows a quiet word its entry's word; a row comes with its place
// when it was found. Rows whose look changes are drawn again by their own view, which writes the
// same word.
function rewriteRows(
  entryOf: ReturnType<typeof entryFinder>,
  rows: Iterable<readonly [Element, number]>,
): void {
  for (const [row, at] of rows) {
    const shown = row.getAttribute("data-state");
    if (shown === null || !QUIET_WORDS.has(shown as RowState)) continue;
    const word = entryOf(at, row.getAttribute("data-id"))?.state;
    if (word !== undefined && word !== shown) row.setAttribute("data-state", word);
  }
}

// A group's rows, each with its place in the column from `start` on: a row is a group's child that
// carries a state word, beside the copy of a dragged row a group may hold. Found among the groups'
// children rather than by a search of the column's whole content, which a change of the rows would
// have the engine make anew at the next write of the words.
function placedIn(group: Element, start: number): (readonly [Element, number])[] {
  let at = start;
  const rows: (readonly [Element, number])[] = [];
  for (const child of group.children)
    if (child.hasAttribute("data-state")) rows.push([child, at++]);
  return rows;
}

// The rows of a section's groups, placed from `start` on.
function placedInSection(section: Element, start: number): (readonly [Element, number])[] {
  let at = start;
  return groupsOf(section).flatMap((group) => {
    const rows = placedIn(group, at);
    at += group.childElementCount;
    return rows;
  });
}

// The children of a section's groups: the places its rows take, a dragged row's copy counted in as
// the places of the rows after it count it (entryFinder finds a misplaced row by its id).
function placesIn(section: Element): number {
  let count = 0;
  for (const group of section.children) count += group.childElementCount;
  return count;
}

/**
 * Makes a writer of the quiet words of a column's rows: those of the groups laid out at once, and
 * the others a slice a turn after them or as their group comes near, each read when written. Only
 * the rows of the groups laid out are looked for at once; a group further off, or a section the
 * engine skips whole, counts its children for the places of the rows after it. A later write, or
 * one with no column, cancels the slices of the one before.
 */
export function quietWordsWriter(): (
  column: Column | undefined,
  content: HTMLElement | null,
) => void {
  const slices = frameSlices();
  return (column, content) => {
    slices.cancel();
    if (column === undefined || content === null) return;
    const entryOf = entryFinder(column);
    const atOnce = column.columnItems.length <= AT_ONCE;
    // The far groups and the sections skipped whole, by the place of their first row.
    const far: (readonly [Element, number])[] = [];
    let start = 0;
    for (const section of rowSectionsIn(content)) {
      if (!atOnce && skippedWhole(section) && unclippedOf(section).length === 0) {
        far.push([section, start]);
        start += placesIn(section);
        continue;
      }
      for (const group of groupsOf(section)) {
        if (atOnce || laidOut(group)) rewriteRows(entryOf, placedIn(group, start));
        else far.push([group, start]);
        start += group.childElementCount;
      }
    }
    if (far.length === 0) return;
    const farFrom = new Map(far);
    // The place of a group's first row, the group far or in a section skipped whole.
    const farStart = (group: Element): number | undefined => {
      const from = farFrom.get(group);
      const section = group.parentElement;
      if (from !== undefined || section === null) return from;
      let at = farFrom.get(section);
      if (at === undefined) return undefined;
      for (const before of section.children) {
        if (before === group) return at;
        at += before.childElementCount;
      }
      return undefined;
    };
    slices.later(
      () =>
        far.flatMap(([box, from]) =>
          box.classList.contains("row-section") ? placedInSection(box, from) : placedIn(box, from),
        ),
      // Found anew for each slice: the column may have been drawn again in between.
      (slice) => rewriteRows(entryFinder(column), slice),
      (group) => {
        const from = farStart(group);
        return from === undefined ? [] : placedIn(group, from);
      },
    );
  };
}

/** Keeps the state words of the column's quiet rows true when the interaction context changes,
 * without drawing those rows again. */
export function useQuietRowWords(
  column: Column | undefined,
  content: RefObject<HTMLElement>,
): void {
  const store = useStore();
  // Read, not watched: the column need not be drawn again for a change its rows' words follow.
  const [drawnWith] = useState(() => untracked(() => quietKey(store.ui)));
  useLayoutEffect(() => {
    const write = quietWordsWriter();
    const rewrite = () => write(column, content.current);
    const stop = reaction(() => quietKey(store.ui), rewrite);
    // The context may have changed between the rows' drawing and this.
    if (quietKey(store.ui) !== drawnWith) rewrite();
    return () => {
      stop();
      write(undefined, null);
    };
  }, [store, column, content, drawnWith]);
}
