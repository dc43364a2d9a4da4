import { generateId } from "../../model/ids";
import { generatePositionsAfter, generatePositionsBetween } from "../../model/positions";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { startEditingNewItem } from "./startEditingNewItem";

export interface CreateItemParams {
  /** The new item goes right after this one; absent or empty: the anchor of the selection. */
  afterItemId?: string;
}

/** A new empty item right below another, then edited. */
export class CreateItemCommand extends SyncCommand<CreateItemParams> {
  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "edition" || context === "selection" || context === "contextmenu";
  }

  execute(store: RootStore): void {
    console.log("CreateItemCommand", this.params);
    const given = this.params?.afterItemId;
    const referenceId = given !== undefined && given !== "" ? given : store.ui.selection[0];
    if (referenceId === undefined) return;
    const reference = store.columns.getColumnItemByItemId(referenceId);
    if (reference === undefined) return;
    const next = reference.getNextItem();
    const [position] =
      next === undefined
        ? generatePositionsAfter(reference.item.position, 1)
        : generatePositionsBetween(reference.item.position, next.item.position, 1);
    const item = store.pool.addItem({
      id: generateId(),
      text: "",
      parent_id: reference.column.columnId,
      position,
    });
    startEditingNewItem(store, item);
  }
}
