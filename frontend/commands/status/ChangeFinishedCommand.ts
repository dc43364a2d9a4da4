import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";

export interface ChangeFinishedParams {
  itemId: string;
  value: boolean;
}

export class ChangeFinishedCommand extends SyncCommand<ChangeFinishedParams> {
  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "selection" || context === "none" || context === "edition";
  }

  execute(store: RootStore): void {
    if (this.params === undefined) return;
    store.pool.getItemById(this.params.itemId)?.updateFinished(this.params.value);
  }
}
