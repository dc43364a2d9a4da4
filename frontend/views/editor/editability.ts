import { AT_ONCE, frameSlices, laidOutGroups } from "../items/farRows";

// Written only where it changes: the engine does the work of a change of editability again for a
// text written the value it has, the focused editor's among them.
export function showEditable(element: HTMLElement, editable: boolean): void {
  const shown = element.getAttribute("contenteditable");
  if (editable && shown !== "plaintext-only")
    element.setAttribute("contenteditable", "plaintext-only");
  else if (!editable && shown !== null) element.removeAttribute("contenteditable");
}

/**
 * Makes a writer of the editability of many editors at once: it shows at once those of the rows
 * laid out, the only ones a click can reach, and the others a slice a turn after them or as their
 * group comes near. A later write cancels the slices of the one before.
 *
 * Editors made editable are written once the microtasks already queued have run: among them is
 * the focus an editing start gives its own editor, which that editor made editable itself. The
 * engine's focus of an editable text costs more for each text made editable just before it, some
 * 10 ms for a hundred rows, and the rows made editable right after it cost only their own frame's
 * share; written still in the task, before any frame is drawn.
 */
export function editabilityWriter(): (
  editors: ReadonlySet<HTMLElement>,
  editable: boolean,
) => void {
  const slices = frameSlices();
  let pass = 0;
  const write = (editors: ReadonlySet<HTMLElement>, editable: boolean) => {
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
  return (editors, editable) => {
    slices.cancel();
    const current = ++pass;
    if (!editable) {
      write(editors, editable);
      return;
    }
    queueMicrotask(() => {
      if (pass === current) write(editors, editable);
    });
  };
}
