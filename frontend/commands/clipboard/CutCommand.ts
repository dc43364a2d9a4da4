import { clipboard } from "../../bridge/plugins";
import type { Item } from "../../model/Item";
import { walkPreorder } from "../../model/treeWalk";
import type { RootStore } from "../../app/RootStore";
import { AsyncCommand } from "../Command";
import {
  removeFromPath,
  selectAndOpen,
  selectedItemsByPosition,
  selectionColumn,
} from "../selection/selectionHelpers";
import { formatItemsAsText } from "./checklistFormat";
import { commitAfterWait, waitStart } from "./commitAfterWait";

/** Copies the selection and removes it with its descendants (not to the trash); undo restores it. */
export class CutCommand extends AsyncCommand {
  // Its changes are made in a transaction of their own once the clipboard has answered.
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.selection.length > 0;
  }

  async execute(store: RootStore): Promise<void> {
    const start = waitStart(store);
    const items = selectedItemsByPosition(store);
    const column = selectionColumn(store);
    if (!this.canExecute(store) || items.length === 0 || column === undefined) {
      commitAfterWait(store, this.trigger, start, () => undefined);
      return;
    }
    const above = column.getPreviousItemFromList(items.map((item) => item.id))?.item;
    let written = true;
    try {
      await clipboard.writeText(formatItemsAsText(items, store));
    } catch (error) {
      console.error("Failed to cut items:", error);
      written = false;
    }
    commitAfterWait(store, this.trigger, start, () => {
      if (!written) return;
      try {
        this.removeItemsRecursively(store, items);
        this.updateSelectionAfterCut(store, above);
      } catch (error) {
        console.error("Failed to cut items:", error);
      }
    });
  }

  /** Removes the items still in the pool once the clipboard has answered, each with its subtree. */
  removeItemsRecursively(store: RootStore, items: readonly Item[]): void {
    const visited = new Set<unknown>();
    for (const item of items) {
      if (store.pool.getItemById(item.id) === item)
        this.removeItemAndChildren(store, item, visited);
    }
  }

  /**
   * Descendants first, each parent's children in pool order, then the item itself, so that undo,
   * replaying in reverse, brings the ancestors back first. Each id is removed once, so cycles end;
   * the walk keeps its own stack, so a deep outline cannot exhaust the call stack.
   */
  removeItemAndChildren(store: RootStore, item: Item, visited: Set<unknown> = new Set()): void {
    // Walked with the children last first, this order read backwards is descendants first.
    const order: Item[] = [];
    walkPreorder(
      [item],
      (current) => {
        order.push(current);
        return store.pool.getItemsByParentId(current.id).sort((a, b) => b.poolOrder - a.poolOrder);
      },
      (current) => current.id,
      visited,
    );
    for (let at = order.length - 1; at >= 0; at -= 1) {
      removeFromPath(store.ui, order[at].id);
      store.pool.removeItemByItem(order[at]);
    }
  }

  updateSelectionAfterCut(store: RootStore, above: Item | undefined): void {
    store.ui.selection.clear();
    if (above !== undefined && store.pool.getItemById(above.id) === above) {
      selectAndOpen(store.ui, above.id);
    }
  }
}
