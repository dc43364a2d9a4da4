import { AT_ONCE, frameSlices, laidOut } from "../items/farRows";

export function showEditable(element: HTMLElement, editable: boolean): void {
  if (editable) element.setAttribute("contenteditable", "plaintext-only");
  else element.removeAttribute("contenteditable");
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
  const slices = frameSlices();
  return (editors, editable) => {
    slices.cancel();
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
    slices.later(later, (slice) => {
      for (const editor of slice) if (editors.has(editor)) showEditable(editor, editable);
    });
  };
}
