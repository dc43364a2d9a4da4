import type { Column } from "../../model/Column";
import type { Item } from "../../model/Item";
import type { RootStore } from "../../app/RootStore";
import type { UiStore } from "../../model/UiStore";
import { sortByPosition } from "../../model/positions";

/** The selection becomes the one item, and the path opens down to it, so the next column lists its children. */
export function selectAndOpen(ui: UiStore, itemId: string): void {
  ui.selectedItem(itemId);
  ui.openFolder(itemId);
}

export function anchorId(store: RootStore): string | undefined {
  const { selection } = store.ui;
  return selection.length > 0 ? selection[0] : undefined;
}

/** The displayed column that lists the anchor, where the whole selection lies. */
export function selectionColumn(store: RootStore): Column | undefined {
  const anchor = anchorId(store);
  return anchor === undefined ? undefined : store.columns.getColumnByChildId(anchor);
}

/** The items of the selected ids in position order; ids that name no item are skipped. */
export function selectedItemsByPosition(store: RootStore): Item[] {
  const items: Item[] = [];
  for (const id of store.ui.selection) {
    const item = store.pool.getItemById(id);
    if (item !== undefined) items.push(item);
  }
  return sortByPosition(items);
}

export function removeFromPath(ui: UiStore, itemId: string): void {
  const at = ui.path.indexOf(itemId);
  if (at >= 0) ui.path.splice(at, 1);
}
