import { editingEvents } from "../../model/editingEvents";
import type { RootStore } from "../../app/RootStore";

export interface EditNeighbourParams {
  itemId: string;
  /** The caret offset to keep in the neighbour. */
  caretPosition?: number;
}

/** Moves the editing to the item after (+1) or before (-1) in the same column; never wraps. */
export function editNeighbour(
  store: RootStore,
  params: EditNeighbourParams | undefined,
  step: 1 | -1,
): void {
  if (params === undefined) return;
  const entry = store.columns.getColumnItemByItemId(params.itemId);
  const neighbour = step === 1 ? entry?.getNextItem() : entry?.getPreviousItem();
  if (neighbour === undefined) return;
  const { id } = neighbour.item;
  store.ui.setEditingItemId(id);
  store.ui.openFolder(id);
  editingEvents.emit("startEditing", {
    itemId: id,
    trigger: step === 1 ? "ARROW_DOWN" : "ARROW_UP",
    caretPosition: params.caretPosition,
  });
}
