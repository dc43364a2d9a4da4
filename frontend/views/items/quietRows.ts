import { reaction, untracked } from "mobx";
import { useLayoutEffect, useState, type RefObject } from "react";
import type { Column } from "../../model/Column";
import type { ColumnItem, RowState } from "../../model/ColumnItem";
import type { UiStore } from "../../model/UiStore";
import { useStore } from "../../model/StoreContext";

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

// Gives every row of the column that shows a quiet word its entry's word. Rows whose look changes
// are drawn again by their own view, which writes the same word.
function rewriteQuietWords(column: Column | undefined, content: HTMLElement | null): void {
  if (column === undefined || content === null) return;
  const rows = content.getElementsByClassName("item-container");
  const entries = column.columnItems;
  let byId: Map<string, ColumnItem> | undefined;
  for (let at = 0; at < rows.length; at++) {
    const row = rows[at];
    const shown = row.getAttribute("data-state");
    if (shown === null || !QUIET_WORDS.has(shown as RowState)) continue;
    const id = row.getAttribute("data-id");
    // The rows stand in the order of the entries, unless the column is still to be drawn anew.
    let entry: ColumnItem | undefined = entries[at];
    if (entry?.item.peek("id") !== id) {
      byId ??= new Map(entries.map((each) => [each.item.peek("id"), each]));
      entry = byId.get(id ?? "");
    }
    const word = entry?.state;
    if (word !== undefined && word !== shown) row.setAttribute("data-state", word);
  }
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
    const rewrite = () => rewriteQuietWords(column, content.current);
    const stop = reaction(() => quietKey(store.ui), rewrite);
    // The context may have changed between the rows' drawing and this.
    if (quietKey(store.ui) !== drawnWith) rewrite();
    return stop;
  }, [store, column, content, drawnWith]);
}
