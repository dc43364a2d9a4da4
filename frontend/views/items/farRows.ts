import { afterNextFrame } from "../../shared/nextTask";

// The engine restyles each row whose attribute changes: up to this many change at once, more a
// slice a frame.
export const AT_ONCE = 400;

// Whether each group skips its rows, as the engine last told: it tells each group's first state and
// every change. Asked instead, it would first bring the style of the whole page up to date, which
// right after a write to many rows costs about as much as the frame that follows.
const skipping = new WeakMap<Element, boolean>();
if (typeof document !== "undefined") {
  document.addEventListener(
    "contentvisibilityautostatechange",
    (event) => {
      if (event.target instanceof Element) {
        skipping.set(event.target, (event as ContentVisibilityAutoStateChangeEvent).skipped);
      }
    },
    true,
  );
}

/** Whether the rows of a group are laid out, near the viewport: the only ones a pointer can reach. */
export function laidOut(group: Element): boolean {
  // Drawn unclipped, a group skips nothing, whatever it was told before.
  if (group.hasAttribute("data-unclipped")) return true;
  const told = skipping.get(group);
  if (told !== undefined) return !told;
  const first = group.firstElementChild;
  return first === null || (first.checkVisibility?.({ contentVisibilityAuto: true }) ?? true);
}

/**
 * Writes of a column's far rows, a slice a frame: `later` hands its items to `write` AT_ONCE at a
 * time, one slice after each frame, and a later call, or `cancel`, stops the slices still pending.
 */
export function frameSlices(): {
  later<T>(items: readonly T[], write: (slice: readonly T[]) => void): void;
  cancel(): void;
} {
  let pass = 0;
  return {
    later(items, write) {
      const current = ++pass;
      void (async () => {
        for (let from = 0; from < items.length; from += AT_ONCE) {
          await afterNextFrame();
          if (pass !== current) return;
          write(items.slice(from, from + AT_ONCE));
        }
      })();
    },
    cancel() {
      pass += 1;
    },
  };
}
