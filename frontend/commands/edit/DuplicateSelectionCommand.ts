import { generateId } from "../../model/ids";
import type { Item } from "../../model/Item";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { freshPositions, positionsAfterSelection } from "../clipboard/positionKeys";
import { selectedItemsByPosition, selectionColumn } from "../selection/selectionHelpers";

/** Copies of the selected items with their subtrees, right after the last selected item. */
export class DuplicateSelectionCommand extends SyncCommand {
  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "selection" || context === "edition" || context === "contextmenu";
  }

  execute(store: RootStore): void {
    const column = selectionColumn(store);
    if (column === undefined) return;
    const items = selectedItemsByPosition(store);
    if (items.length === 0) return;
    const positions = positionsAfterSelection(column, store.ui.selection, items.length);
    const visited = new Set<string>();
    items.forEach((item, at) =>
      this.duplicateItemAndChildren(store, item, item.parent_id, positions[at], visited),
    );
  }

  /**
   * A new item with the original's text and finished state under `parentId`, then copies of its
   * children renumbered "a0", "a1"… Each original id is copied once, so a cyclic document cannot
   * make copies without end; the walk keeps its own stack for deep outlines.
   */
  duplicateItemAndChildren(
    store: RootStore,
    item: Item,
    parentId: string,
    position: string,
    visited: Set<string> = new Set(),
  ): void {
    const pending: Array<[Item, string, string]> = [[item, parentId, position]];
    while (pending.length > 0) {
      const [original, parent, key] = pending.pop()!;
      if (visited.has(original.id)) continue;
      visited.add(original.id);
      // Read before adding: the copy must not see itself among the original's children.
      const children = store.pool.getItemsByParentId(original.id);
      const { finishedAt } = original;
      const copy = store.pool.addItem({
        id: generateId(),
        text: original.text,
        parent_id: parent,
        position: key,
        finished: original.finished,
        finishedAt: finishedAt === null ? null : new Date(finishedAt.getTime()),
      });
      const keys = freshPositions(children.length);
      for (let at = children.length - 1; at >= 0; at -= 1) {
        pending.push([children[at], copy.id, keys[at]]);
      }
    }
  }
}
