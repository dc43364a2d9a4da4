import { generateId } from "../model/ids";
import type { Item } from "../model/Item";
import { walkPreorder } from "../model/treeWalk";
import type { RootStore } from "../app/RootStore";

export interface SubtreeCopy {
  readonly parentId: string;
  readonly position: string;
  /** The keys of the copies of an item's children, one per child in position order. */
  readonly childKeys: (children: readonly Item[]) => readonly string[];
  /** What counts as the same item met twice, and the items met so far, shared between copies. */
  readonly keyOf: (item: Item) => unknown;
  readonly visited: Set<unknown>;
}

/**
 * Adds a copy of `source` under `parentId` at `position`, then copies of its descendants: each
 * copy before its descendants, children in position order, with the original's text and finished
 * state. An item met twice is copied once, so a cyclic document cannot make copies without end.
 */
export function copySubtree(store: RootStore, source: Item, copy: SubtreeCopy): void {
  walkPreorder<readonly [Item, string, string]>(
    [[source, copy.parentId, copy.position]],
    ([original, parent, key]) => {
      // Read before adding: the copy must not see itself among the original's children.
      const children = store.pool.getItemsByParentId(original.id);
      const { finishedAt } = original;
      const added = store.pool.addItem({
        id: generateId(),
        text: original.text,
        parent_id: parent,
        position: key,
        finished: original.finished,
        finishedAt: finishedAt === null ? null : new Date(finishedAt.getTime()),
      });
      const keys = copy.childKeys(children);
      return children.map((child, at) => [child, added.id, keys[at]] as const);
    },
    ([original]) => copy.keyOf(original),
    copy.visited,
  );
}
