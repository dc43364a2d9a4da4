import { AT_ONCE, frameSlices, laidOutGroups } from "../items/farRows";

export function showEditable(element: HTMLElement, editable: boolean): void {
  if (editable) element.setAttribute("contenteditable", "plaintext-only");
  else element.removeAttribute("contenteditable");
}

/**
 * Makes a writer of the editability of many editors at once: it shows at once those of the rows
 * laid out, the only ones a click can reach, and the others a slice a turn after them or as their
 * group comes near. A later write cancels the slices of the one before.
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
    // Only the editors of the groups laid out are looked for at once: going through them all
    // would cost the start of editing more than writing the ones a click can reach.
    const near = new Set<Element>();
    for (const group of laidOutGroups()) {
      for (const editor of group.getElementsByClassName("editor")) {
        if (!editors.has(editor as HTMLElement)) continue;
        near.add(editor);
        showEditable(editor as HTMLElement, editable);
      }
    }
    slices.later(
      () => [...editors].filter((editor) => !near.has(editor)),
      (slice) => {
        for (const editor of slice) if (editors.has(editor)) showEditable(editor, editable);
      },
      (group) => [...group.getElementsByClassName("editor")] as HTMLElement[],
    );
  };
}
