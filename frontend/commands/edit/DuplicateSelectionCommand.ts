import type { RootStore } from "../../app/RootStore";
import { SyncCommand } from "../Command";
import { copySubtree } from "../copySubtree";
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
    // Each original id is copied once; its children's copies are renumbered "a0", "a1"…
    const visited = new Set<unknown>();
    items.forEach((item, at) =>
      copySubtree(store, item, {
        parentId: item.parent_id,
        position: positions[at],
        childKeys: (children) => freshPositions(children.length),
        keyOf: (original) => original.id,
        visited,
      }),
    );
  }
}
