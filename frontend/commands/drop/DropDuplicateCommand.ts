import { generateId } from "../../model/ids";
import type { Item } from "../../model/Item";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { resolveDrop } from "./resolveDrop";

/**
 * Adds a copy of `source` under `parentId` at `position`, then copies of its descendants, which
 * keep their own keys: each copy before its descendants, children in position order. An item met
 * twice (a cycle or a repeated id in a loaded file) is copied once; the walk keeps its own stack,
 * so a deep outline cannot exhaust the call stack.
 */
export function duplicateItemAndChildren(
  store: RootStore,
  source: Item,
  parentId: string,
  position: string,
  visited: Set<Item> = new Set(),
): void {
  const pending: Array<[Item, string, string]> = [[source, parentId, position]];
  while (pending.length > 0) {
    const [original, parent, key] = pending.pop() as [Item, string, string];
    if (visited.has(original)) continue;
    visited.add(original);
    // Read before adding: the copy must not see itself among the original's children.
    const children = store.pool.getItemsByParentId(original.id);
    const id = generateId();
    const { finishedAt } = original;
    store.pool.addItem({
      id,
      text: original.text,
      parent_id: parent,
      position: key,
      finished: original.finished,
      finishedAt: finishedAt === null ? null : new Date(finishedAt.getTime()),
    });
    for (let at = children.length - 1; at >= 0; at -= 1) {
      pending.push([children[at], id, children[at].position]);
    }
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
