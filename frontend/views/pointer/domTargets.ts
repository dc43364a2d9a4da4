// The handlers find rows and columns by walking up from an event's target to a marked element.

export const ITEM = ".item";
export const ITEM_CONTAINER = ".item-container";
export const ITEM_CHECKBOX = ".item-checkbox";
export const EDITOR = ".editor";
export const COLUMN = ".column";
export const COLUMN_CONTENT = ".column-content";
export const CONTEXT_MENU = ".context-menu";

/** The target itself when it matches `selector`, else its closest matching ancestor. */
export function nearest(target: EventTarget | null, selector: string): HTMLElement | null {
  return target instanceof Element ? target.closest<HTMLElement>(selector) : null;
}

/** The element's "data-id", or null when it is missing or empty. */
export function dataId(element: Element | null): string | null {
  const value = element?.getAttribute("data-id");
  return value === undefined || value === null || value === "" ? null : value;
}
