import { generateId } from "../../model/ids";
import type { Item } from "../../model/Item";
import type { RootStore } from "../../model/RootStore";
import { SyncCommand } from "../Command";
import { resolveDrop } from "./resolveDrop";

/**
 * Adds a copy of `source` under `parentId` at `position`, then copies of its descendants, which
 * keep their own keys. An item met twice (a cycle or a repeated id in a loaded file) is copied once.
 */
export function duplicateItemAndChildren(
  store: RootStore,
  source: Item,
  parentId: string,
  position: string,
  visited: Set<Item> = new Set(),
): void {
  if (visited.has(source)) return;
  visited.add(source);
  const id = generateId();
  const finishedAt = source.finishedAt;
  store.pool.addItem({
    id,
    text: source.text,
    parent_id: parentId,
    position,
    finished: source.finished,
    finishedAt: finishedAt === null ? null : new Date(finishedAt.getTime()),
  });
  for (const child of store.pool.getItemsByParentId(source.id)) {
    duplicateItemAndChildren(store, child, id, child.position, visited);
  }
}

/** Places copies of the selected items, with their subtrees, at the drop place. */
export class DropDuplicateCommand extends SyncCommand {
  canExecute(store: RootStore): boolean {
    return store.ui.context === "drag";
  }

  execute(store: RootStore): void {
    const drop = resolveDrop(store);
    if (drop === undefined) return;
    const visited = new Set<Item>();
    drop.items.forEach((item, at) => {
      duplicateItemAndChildren(store, item, drop.parentId, drop.keys[at], visited);
    });
  }
}
