import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { resolveDrop } from "./resolveDrop";

/** Moves the selected items to the drop place, keeping their order. */
export class DropMoveCommand extends SyncCommand {
  canExecute(store: RootStore): boolean {
    return store.ui.context === "drag";
  }

  execute(store: RootStore): void {
    const drop = resolveDrop(store);
    if (drop === undefined) return;
    drop.items.forEach((item, at) => {
      // Plain field writes: a drop is recorded but neither validated nor stamped.
      item.parent_id = drop.parentId;
      item.position = drop.keys[at];
      store.ui.path.remove(item.id);
    });
  }
}
