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
