import type { Item } from "../../model/Item";
import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

/** Finishes the whole selection, unless every selected item is finished already. */
export class ToggleFinishedCommand extends SyncCommand {
  canExecute(store: RootStore): boolean {
    return store.ui.context === "selection";
  }

  execute(store: RootStore): void {
    const items: Item[] = [];
    for (const id of store.ui.selection) {
      const item = store.pool.getItemById(id);
      if (item !== undefined) items.push(item);
    }
    const finished = !items.every((item) => item.finished);
    for (const item of items) item.updateFinished(finished);
  }
}
