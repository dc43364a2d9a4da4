import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { moveSelection } from "./moveSelection";

export class MoveSelectionLastCommand extends SyncCommand {
  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "selection" || context === "contextmenu";
  }

  execute(store: RootStore): void {
    moveSelection(store, "last");
  }
}
