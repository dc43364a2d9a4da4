import { reaction } from "mobx";
import { useEffect } from "react";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";

/** A row is taken to be in place once it has stood inside the visible area for this many frames. */
const SETTLED_FRAMES = 2;
/** Frames a reveal goes on for at most: a row may still be drawn, or its group laid out. */
const MOST_FRAMES = 60;

interface Span {
  top: number;
  bottom: number;
}

// The part of the viewport the user sees: the column clips the lowest part of its body, which
// begins below the header but is as tall as the whole column.
function visibleSpan(viewport: HTMLElement, origin: number): Span {
  const box = viewport.getBoundingClientRect();
  const clip = viewport.closest(".column")?.getBoundingClientRect() ?? box;
  return {
    top: Math.max(box.top, clip.top) - origin,
    bottom: Math.min(box.top + viewport.clientHeight, clip.bottom) - origin,
  };
}

// Whether the engine lays the row out now; a group of rows far from the viewport is not
// (content-visibility), and the boxes of its rows say nothing of where they will stand.
function isLaidOut(row: HTMLElement): boolean {
  return row.checkVisibility?.({ contentVisibilityAuto: true }) ?? true;
}

// Where the row stands in the viewport's content. A group not laid out holds its place with a
// height of its own: its rows are taken to share that height evenly until it is drawn.
function rowSpan(row: HTMLElement, origin: number): Span {
  const group = row.parentElement;
  if (isLaidOut(row) || group === null) {
    // The row's box, without the paddings of the first and last rows' hit areas.
    const box = (row.querySelector(".item") ?? row).getBoundingClientRect();
    return { top: box.top - origin, bottom: box.bottom - origin };
  }
  const rows = [...group.children].filter((child) => child.classList.contains("item-container"));
  const box = group.getBoundingClientRect();
  const height = box.height / Math.max(1, rows.length);
  const top = box.top - origin + Math.max(0, rows.indexOf(row)) * height;
  return { top, bottom: top + height };
}

function findRow(itemId: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(
    `.column-content .item-container[data-id="${CSS.escape(itemId)}"]`,
  );
}

/**
 * Scrolls the row's column just enough that the row stands whole inside what the column shows;
 * a row taller than that shows its top. Answers whether the row was found laid out and in view
 * with no scroll needed.
 */
export function revealRow(row: HTMLElement): boolean {
  const viewport = row.closest<HTMLElement>(".overscroll-contain");
  if (viewport === null) return false;
  const origin = viewport.getBoundingClientRect().top - viewport.scrollTop;
  const seen = visibleSpan(viewport, origin);
  const { top, bottom } = rowSpan(row, origin);
  // The visible part moves with the scroll: move it just past the row's far edge, and never
  // past its top.
  let by = 0;
  if (bottom > seen.bottom) by = bottom - seen.bottom;
  if (top < seen.top + by) by = top - seen.top;
  const before = viewport.scrollTop;
  if (Math.abs(by) < 0.5) return isLaidOut(row);
  viewport.scrollTop = before + by;
  // At either end of its content the column cannot scroll further; the row is as near as it gets.
  if (Math.abs(viewport.scrollTop - before) < 0.5) return isLaidOut(row);
  return false;
}

// The row the user moved to: the last one added to the selection, which ends a range.
function movedTo(store: RootStore): string | null {
  const { selection } = store.ui;
  if (selection.length === 0) return null;
  const id = selection[selection.length - 1];
  const item = store.pool.getItemById(id);
  // Its place too, so that a move of the selected items reveals them where they went.
  return `${selection.length} ${id} ${item?.parent_id ?? ""} ${item?.position ?? ""}`;
}

/**
 * Keeps the selection in view while the keyboard moves it: every change of the selection, or of
 * its last row's place, that follows a key scrolls that row's column just enough to show the row.
 * A selection changed with the pointer leaves the columns where the user put them.
 */
export function useKeyboardReveal(): void {
  const store = useStore();
  useEffect(() => {
    let byKey = false;
    let frame = 0;
    const onKey = () => (byKey = true);
    const onPointer = () => (byKey = false);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("pointerdown", onPointer, true);
    window.addEventListener("mousedown", onPointer, true);

    // Looked for again at every frame: the row may be drawn, moved or laid out only after the
    // change, and its group may take its real height once it comes near the viewport.
    const follow = (itemId: string) => {
      cancelAnimationFrame(frame);
      let frames = 0;
      let settled = 0;
      const step = () => {
        const row = findRow(itemId);
        settled = row !== null && revealRow(row) ? settled + 1 : 0;
        if (settled < SETTLED_FRAMES && ++frames < MOST_FRAMES) frame = requestAnimationFrame(step);
      };
      frame = requestAnimationFrame(step);
    };

    const stop = reaction(
      () => movedTo(store),
      (moved) => {
        const { selection } = store.ui;
        if (!byKey || moved === null || selection.length === 0) return;
        follow(selection[selection.length - 1]);
      },
    );
    return () => {
      stop();
      cancelAnimationFrame(frame);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pointerdown", onPointer, true);
      window.removeEventListener("mousedown", onPointer, true);
    };
  }, [store]);
}
