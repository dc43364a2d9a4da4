import { onEditingEvent, type EditingEvents } from "../../model/editingEvents";

export interface EditorListener {
  startEditing(event: EditingEvents["startEditing"]): void;
  endEditing(): void;
  /** Whether the editor's element holds the keyboard focus. */
  hasFocus(): boolean;
  /** Takes the focus back for an item still being edited, with the caret where it was. */
  resumeEditing(): void;
}

// One subscription to the editing events for all editors, handing each event to the editors of its
// item: a column of thousands of rows would otherwise add and remove thousands of handlers, each
// removal scanning the whole list.
const editorsByItem = new Map<string, Set<EditorListener>>();
let unsubscribe: (() => void) | null = null;

function subscribe(): () => void {
  const stopStart = onEditingEvent("startEditing", (event) => {
    for (const editor of [...(editorsByItem.get(event.itemId) ?? [])]) editor.startEditing(event);
  });
  const stopEnd = onEditingEvent("endEditing", (event) => {
    for (const editor of [...(editorsByItem.get(event.itemId) ?? [])]) editor.endEditing();
  });
  return () => {
    stopStart();
    stopEnd();
  };
}

/** Hands `editor` the editing events of `itemId` until the returned function is called. */
export function listenAsEditor(itemId: string, editor: EditorListener): () => void {
  unsubscribe ??= subscribe();
  let editors = editorsByItem.get(itemId);
  if (editors === undefined) {
    editors = new Set();
    editorsByItem.set(itemId, editors);
  }
  editors.add(editor);
  return () => {
    const current = editorsByItem.get(itemId);
    if (current === undefined) return;
    current.delete(editor);
    if (current.size > 0) return;
    editorsByItem.delete(itemId);
    if (editorsByItem.size === 0 && unsubscribe !== null) {
      unsubscribe();
      unsubscribe = null;
    }
  };
}

/** An editor shown for `itemId`, if one is mounted. */
export function mountedEditor(itemId: string): EditorListener | undefined {
  return editorsByItem.get(itemId)?.values().next().value;
}
