import { afterNextFrame, backgroundTurn } from "../../shared/nextTask";

// The engine restyles each row whose attribute changes: up to this many change at once, more a
// slice a turn.
export const AT_ONCE = 400;

// Whether each group skips its rows, as the engine last told: it tells each group's first state and
// every change. Asked instead, it would first bring the style of the whole page up to date, which
// right after a write to many rows costs about as much as the frame that follows.
const skipping = new WeakMap<Element, boolean>();

// The writers whose far rows are still to be written, each handed a group as it comes to be laid
// out: its rows are written before they show, whether or not their slice has come.
const nearing = new Set<(group: Element) => void>();

// The groups a group or a section brings into the layout as it stops skipping: a section's groups
// may have stopped skipping before the section itself skipped, and are not told again.
function cameNear(element: Element): void {
  if (nearing.size === 0) return;
  const groups = element.classList.contains("row-section")
    ? groupsOf(element)
    : element.classList.contains("row-group")
      ? [element]
      : [];
  for (const group of groups) {
    if (!laidOut(group)) continue;
    for (const write of nearing) write(group);
  }
}

if (typeof document !== "undefined") {
  document.addEventListener(
    "contentvisibilityautostatechange",
    (event) => {
      if (!(event.target instanceof Element)) return;
      const { skipped } = event as ContentVisibilityAutoStateChangeEvent;
      skipping.set(event.target, skipped);
      if (!skipped) cameNear(event.target);
    },
    true,
  );
}

/** Whether the rows of a group are laid out, near the viewport: the only ones a pointer can reach. */
export function laidOut(group: Element): boolean {
  // Drawn unclipped, a group skips nothing, and nor does its section, whatever they were told.
  if (group.hasAttribute("data-unclipped")) return true;
  const section = group.parentElement;
  const sectionTold = section === null ? false : skipping.get(section);
  if (sectionTold === true) return false;
  const told = skipping.get(group);
  if (told !== undefined && sectionTold !== undefined) return !told;
  const first = group.firstElementChild;
  return first === null || (first.checkVisibility?.({ contentVisibilityAuto: true }) ?? true);
}

// Each column's content while it is drawn: the places whose row groups `laidOutGroups` goes
// through. A search of the whole page for the groups would go through every row of it.
const hosts = new Set<Element>();

/** Holds `content` among the places `laidOutGroups` looks in, until the returned call. */
export function hostRowGroups(content: Element): () => void {
  hosts.add(content);
  return () => {
    hosts.delete(content);
  };
}

/** The row sections of a column's content, in order: its first and those beside it. */
export function rowSectionsIn(content: Element): Element[] {
  const first = content.querySelector(".row-section");
  if (first?.parentElement == null) return [];
  return [...first.parentElement.children].filter((box) => box.classList.contains("row-section"));
}

/** The row groups of a section, in order. */
export function groupsOf(section: Element): Element[] {
  return [...section.children].filter((box) => box.classList.contains("row-group"));
}

/**
 * Whether the engine last told that it skips the section whole: its groups are not laid out, but
 * for those drawn plain (`data-unclipped`), which draw the section plain too. A long column's
 * sections are mostly so, and their groups need not be looked at one by one.
 */
export function skippedWhole(section: Element): boolean {
  return skipping.get(section) === true;
}

/** A section's groups drawn plain. Looked for among its children: a selector would have the
 * engine go through every row of the section. */
export function unclippedOf(section: Element): Element[] {
  return groupsOf(section).filter((group) => group.hasAttribute("data-unclipped"));
}

/** The groups laid out in a column's content. */
function laidOutGroupsIn(content: Element): Element[] {
  return rowSectionsIn(content).flatMap((section) =>
    skippedWhole(section) ? unclippedOf(section) : groupsOf(section).filter(laidOut),
  );
}

/** The groups laid out in every column's content. */
export function laidOutGroups(): Element[] {
  return [...hosts].flatMap(laidOutGroupsIn);
}

// How long the far slices wait after the last input. A group is written as it comes near anyway,
// so the slices can wait for hands at rest: a slice and the frame that restyles its rows would hold
// the next key of a quick hand.
const FAR_QUIET_MS = 500;

// A far slice's turn: after a frame, and once the user's hands have rested.
async function farTurn(): Promise<void> {
  await afterNextFrame();
  await backgroundTurn(FAR_QUIET_MS);
}

/**
 * Writes of a column's far rows, a slice a turn: `later` finds the items with `find` at the first
 * turn and hands them to `write` AT_ONCE at a time, one slice each turn after a frame and once the
 * hands have rested; a later call, or `cancel`, stops the slices still pending. The far rows are
 * found only then because finding them means going through every row of the column. Until the
 * last slice, each group that comes to be laid out has its items, `inGroup`, written at once.
 */
export function frameSlices(): {
  later<T>(
    find: () => readonly T[],
    write: (slice: readonly T[]) => void,
    inGroup: (group: Element) => readonly T[],
  ): void;
  cancel(): void;
} {
  let pass = 0;
  let stopNearing = () => {};
  return {
    later(find, write, inGroup) {
      stopNearing();
      const current = ++pass;
      const near = (group: Element) => write(inGroup(group));
      nearing.add(near);
      stopNearing = () => nearing.delete(near);
      void (async () => {
        try {
          await farTurn();
          if (pass !== current) return;
          const items = find();
          for (let from = 0; from < items.length; from += AT_ONCE) {
            if (from > 0) await farTurn();
            if (pass !== current) return;
            write(items.slice(from, from + AT_ONCE));
          }
        } finally {
          if (pass === current) stopNearing();
        }
      })();
    },
    cancel() {
      pass += 1;
      stopNearing();
    },
  };
}
