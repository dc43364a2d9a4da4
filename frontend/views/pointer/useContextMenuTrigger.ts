import { action } from "mobx";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import { COLUMN_CONTENT, dataId, ITEM, nearest } from "./domTargets";
import { useEventListener } from "./useEventListener";

const SECONDARY_BUTTON = 2;

export const handleContextMenuPress = action(
  "handleContextMenuPress",
  (store: RootStore, event: MouseEvent) => {
    // No native focus change, caret or text selection by the mouse; the editor's own presses have
    // been stopped before this listener.
    event.preventDefault();
    if (event.button !== SECONDARY_BUTTON) return;
    const columnId = dataId(nearest(event.target, COLUMN_CONTENT));
    if (columnId === null) return;
    store.ui.updateContextMenu({
      isOpen: true,
      columnId,
      itemId: dataId(nearest(event.target, ITEM)),
      x: event.clientX,
      y: event.clientY,
    });
  },
);

/** Opens the item or column menu on a secondary press; the system's own menu never shows. */
export function useContextMenuTrigger(): void {
  const store = useStore();
  useEventListener<MouseEvent>("contextmenu", (event) => event.preventDefault());
  useEventListener<MouseEvent>("mousedown", (event) => handleContextMenuPress(store, event));
}
