import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { copySubtree } from "../copySubtree";
import { resolveDrop } from "./resolveDrop";

/** Places copies of the selected items, with their subtrees, at the drop place. */
export class DropDuplicateCommand extends SyncCommand {
  canExecute(store: RootStore): boolean {
    return store.ui.context === "drag";
  }

  execute(store: RootStore): void {
    const drop = resolveDrop(store);
    if (drop === undefined) return;
    // The copies of descendants keep their originals' keys; an item met twice is copied once.
    const visited = new Set<unknown>();
    drop.items.forEach((item, at) => {
      copySubtree(store, item, {
        parentId: drop.parentId,
        position: drop.keys[at],
        childKeys: (children) => children.map((child) => child.position),
        keyOf: (original) => original,
        visited,
      });
    });
  }
}
