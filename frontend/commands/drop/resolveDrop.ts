import type { Item } from "../../model/Item";
import {
  compareByPosition,
  generatePositions,
  generatePositionsAfter,
  generatePositionsBefore,
  generatePositionsBetween,
} from "../../model/positions";
import type { RootStore } from "../../app/RootStore";

/** Where a drop puts the dragged items: their new parent and one key per item, in item order. */
export interface ResolvedDrop {
  readonly parentId: string;
  readonly items: readonly Item[];
  readonly keys: readonly string[];
}

/** The selected items that exist, each once, in sibling order. */
function draggedItems(store: RootStore): Item[] {
  const items = new Set<Item>();
  for (const id of store.ui.selection) {
    const item = store.pool.getItemById(id);
    if (item !== undefined) items.add(item);
  }
  return [...items].sort(compareByPosition);
}

/**
 * Whether `itemId` is one of `dragged` or lies under one of them. The walk up stops at an item it
 * has seen, so a cycle in a loaded file ends it.
 */
export function liesInDraggedSubtree(
  store: RootStore,
  itemId: string,
  dragged: ReadonlySet<string>,
): boolean {
  const seen = new Set<Item>();
  let current = store.pool.getItemById(itemId);
  while (current !== undefined && !seen.has(current)) {
    if (dragged.has(current.id)) return true;
    seen.add(current);
    current = store.pool.getItemById(current.parent_id);
  }
  return false;
}

/** The parent and keys of a drop at the hovered place, or nothing when there is no valid drop. */
export function resolveDrop(store: RootStore): ResolvedDrop | undefined {
  const { ui, columns, pool } = store;
  const hoveredId = ui.hoveredItemId;
  if (!ui.isValidDrop() || hoveredId === null) return undefined;
  const target = columns.getColumnItemByItemId(hoveredId);
  if (target === undefined) return undefined;
  const items = draggedItems(store);
  const n = items.length;
  if (n === 0) return undefined;
  // Dropping into a dragged subtree would make an item its own ancestor.
  if (liesInDraggedSubtree(store, hoveredId, new Set(items.map((item) => item.id)))) {
    return undefined;
  }
  const targetItem = target.item;
  switch (ui.hoveredKind) {
    case "in": {
      const last = pool.getItemsByParentId(targetItem.id).at(-1);
      const keys =
        last === undefined ? generatePositions(n) : generatePositionsAfter(last.position, n);
      return { parentId: targetItem.id, items, keys };
    }
    case "before": {
      const previous = target.getPreviousItem()?.item;
      const keys =
        previous === undefined
          ? generatePositionsBefore(targetItem.position, n)
          : generatePositionsBetween(previous.position, targetItem.position, n);
      return { parentId: targetItem.parent_id, items, keys };
    }
    case "after": {
      const next = target.getNextItem()?.item;
      const keys =
        next === undefined
          ? generatePositionsAfter(targetItem.position, n)
          : generatePositionsBetween(targetItem.position, next.position, n);
      return { parentId: targetItem.parent_id, items, keys };
    }
    default:
      return undefined;
  }
}
