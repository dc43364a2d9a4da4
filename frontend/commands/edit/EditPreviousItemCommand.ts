import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { editNeighbour, type EditNeighbourParams } from "./editNeighbour";

export class EditPreviousItemCommand extends SyncCommand<EditNeighbourParams> {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.ui.context === "edition";
  }

  execute(store: RootStore): void {
    editNeighbour(store, this.params, -1);
  }
}
