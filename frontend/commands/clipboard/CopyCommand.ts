import { clipboard } from "../../bridge/plugins";
import type { RootStore } from "../../app/RootStore";
import { AsyncCommand } from "../Command";
import { selectedItemsByPosition } from "../selection/selectionHelpers";
import { formatItemsAsText } from "./checklistFormat";

export class CopyCommand extends AsyncCommand {
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    const { context } = store.ui;
    return context === "selection" || context === "contextmenu";
  }

  async execute(store: RootStore): Promise<void> {
    if (store.ui.selection.length === 0) return;
    try {
      await clipboard.writeText(formatItemsAsText(selectedItemsByPosition(store), store));
    } catch (error) {
      console.error("Failed to copy to clipboard:", error);
    }
  }
}
