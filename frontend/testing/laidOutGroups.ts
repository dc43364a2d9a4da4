import { vi } from "vitest";

/**
 * Stands in for the engine in a test of far rows: frames come from fake timers, and a row group
 * is laid out only if its place among the page's groups is in `near()`. Returns the undoing call.
 */
export function fakeLaidOutGroups(near: () => ReadonlySet<number>): () => void {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame"] });
  Object.defineProperty(HTMLElement.prototype, "checkVisibility", {
    configurable: true,
    value(this: HTMLElement) {
      const groups = [...document.getElementsByClassName("row-group")];
      return near().has(groups.indexOf(this.parentElement as Element));
    },
  });
  return () => {
    vi.useRealTimers();
    delete (HTMLElement.prototype as { checkVisibility?: unknown }).checkVisibility;
  };
}

/** Appends a group of rows to a column's `content`, held in sections of four groups as a column's. */
export function appendRowGroup(content: Element): HTMLElement {
  let section = content.lastElementChild;
  if (section?.classList.contains("row-section") !== true || section.childElementCount === 4) {
    section = content.appendChild(document.createElement("div"));
    section.className = "row-section";
  }
  const group = section.appendChild(document.createElement("div"));
  group.className = "row-group";
  return group;
}

/** What the engine tells as `element`, a group or a section, starts or stops skipping its rows. */
export function tellSkipping(element: Element, skipped: boolean): void {
  element.dispatchEvent(Object.assign(new Event("contentvisibilityautostatechange"), { skipped }));
}

/**
 * Cases of far groups coming near before their slice: the groups laid out at the write, then the
 * group or section (of four groups) told it stopped skipping, with the groups laid out by then;
 * and the groups whose rows are written before any slice.
 */
export const COMING_NEAR: [string, number[], "group" | "section", number, number[], number[]][] = [
  ["a group", [0], "group", 7, [0, 7], [0, 7]],
  ["a section, of which one group is laid out", [0], "section", 2, [0, 9], [0, 9]],
  [
    "a section whose groups are all laid out",
    [0],
    "section",
    2,
    [0, 8, 9, 10, 11],
    [0, 8, 9, 10, 11],
  ],
  ["a group still not laid out", [0], "group", 7, [0], [0]],
];
