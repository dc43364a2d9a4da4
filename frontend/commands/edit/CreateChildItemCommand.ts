import { generateId } from "../../model/ids";
import { generatePositions, generatePositionsAfter } from "../../model/positions";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { startEditingNewItem } from "./startEditingNewItem";

export interface CreateChildItemParams {
  /** The new item goes last among this parent's children ("root": the top level); absent or
   * empty: the anchor of the selection. */
  parentId?: string;
}

/** A new empty item at the end of a parent's children, then edited. */
export class CreateChildItemCommand extends SyncCommand<CreateChildItemParams> {
  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return (
      context === "edition" ||
      context === "selection" ||
      context === "contextmenu" ||
      context === "none"
    );
  }

  execute(store: RootStore): void {
    const given = this.params?.parentId;
    const parentId = given !== undefined && given !== "" ? given : store.ui.selection[0];
    if (parentId === undefined) return;
    if (parentId !== "root") {
      const parent = store.pool.getItemById(parentId);
      if (parent === undefined || parent.trashed) return;
    }
    // Read from the pool rather than a displayed column, so a parent that is not open (the
    // context menu's "Create child") gets its child too; for an open one the key is the same.
    const last = store.pool.getItemsByParentId(parentId).at(-1);
    const [position] =
      last === undefined ? generatePositions(1) : generatePositionsAfter(last.position, 1);
    const item = store.pool.addItem({ id: generateId(), text: "", parent_id: parentId, position });
    startEditingNewItem(store, item);
  }
}
