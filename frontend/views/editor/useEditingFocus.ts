import { reaction } from "mobx";
import { useEffect } from "react";
import { ExitEditCommand } from "../../commands/edit/ExitEditCommand";
import { Triggers } from "../../shared/triggers";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import { mountedEditor } from "./editorEvents";

function columnIsDrawn(columnId: string): boolean {
  return document.querySelector(`.column-content[data-id="${CSS.escape(columnId)}"]`) !== null;
}

/**
 * Gives the focus back to the editor of the item being edited, or ends the editing when that item
 * has no row to edit it in any more. An editor whose row is still to be drawn takes the focus
 * itself when it mounts.
 */
export function keepEditingFocus(store: RootStore): void {
  const { ui, columns } = store;
  const itemId = ui.editingItemId;
  if (ui.context !== "edition" || itemId === null || itemId === "") return;
  const editor = mountedEditor(itemId);
  if (editor !== undefined) {
    if (!editor.hasFocus()) editor.resumeEditing();
    return;
  }
  const row = columns.getColumnItemByItemId(itemId);
  if (row === undefined || !columnIsDrawn(row.item.parent_id)) {
    // The item went (cut or deleted from a menu) or its column is not shown.
    store.commands.executeCommand(new ExitEditCommand(Triggers.ExitEditWithMouse));
  }
}

/**
 * While an item is edited the keys belong to its editor, never to the page body: whenever the
 * interface comes back to editing (a menu or dialog closed, editing moved to another item), the
 * editing item's editor is checked to hold the focus once the views have drawn the change.
 */
export function useEditingFocus(): void {
  const store = useStore();
  useEffect(() => {
    let pending: ReturnType<typeof setTimeout> | undefined;
    const stop = reaction(
      () => (store.ui.context === "edition" ? store.ui.editingItemId : null),
      (itemId) => {
        clearTimeout(pending);
        if (itemId !== null) pending = setTimeout(() => keepEditingFocus(store), 0);
      },
    );
    return () => {
      stop();
      clearTimeout(pending);
    };
  }, [store]);
}
