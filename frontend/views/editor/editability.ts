import { afterNextFrame } from "../../shared/nextTask";

export function showEditable(element: HTMLElement, editable: boolean): void {
  if (editable) element.setAttribute("contenteditable", "plaintext-only");
  else element.removeAttribute("contenteditable");
}

// The engine restyles every editor whose editability changes, some 25 µs apiece: up to this many
// change at once, more a slice a frame.
const AT_ONCE = 400;

// Whether the rows of a group are laid out, near the viewport; the others wait for their turn.
function laidOut(group: Element): boolean {
  const first = group.firstElementChild;
  return first === null || (first.checkVisibility?.({ contentVisibilityAuto: true }) ?? true);
}

/**
 * Makes a writer of the editability of many editors at once: it shows at once those of the rows
 * laid out, the only ones a click can reach, and the others a slice a frame after them. A later
 * write cancels the slices of the one before.
 */
export function editabilityWriter(): (
  editors: ReadonlySet<HTMLElement>,
  editable: boolean,
) => void {
  let pass = 0;
  return (editors, editable) => {
    const current = ++pass;
    if (editors.size <= AT_ONCE) {
      for (const editor of editors) showEditable(editor, editable);
      return;
    }
    const near = new Set<Element>();
    for (const group of document.getElementsByClassName("row-group")) {
      if (laidOut(group))
        for (const editor of group.getElementsByClassName("editor")) near.add(editor);
    }
    const later: HTMLElement[] = [];
    for (const editor of editors) {
      if (near.has(editor)) showEditable(editor, editable);
      else later.push(editor);
    }
    void (async () => {
      for (let at = 0; at < later.length; at += AT_ONCE) {
        await afterNextFrame();
        if (pass !== current) return;
        for (const editor of later.slice(at, at + AT_ONCE)) {
          if (editors.has(editor)) showEditable(editor, editable);
        }
      }
    })();
  };
}
