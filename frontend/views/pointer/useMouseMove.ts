import { action } from "mobx";
import { useStore } from "../../model/StoreContext";
import type { RootStore } from "../../app/RootStore";
import type { DragState } from "../../model/UiStore";
import {
  columnBandTarget,
  MOUSE_MOVE_THROTTLE_MS,
  movedFarEnoughToDrag,
  rowDropKind,
  type DropTarget,
} from "./dropZones";
import { COLUMN, dataId, ITEM_CONTAINER, nearest } from "./domTargets";
import { pressedRow } from "./useMouseDown";
import { useEventListener } from "./useEventListener";
import { useThrottle } from "./useThrottle";

// The pressed row's box, for the copy that follows the pointer: where the press fell in it, and
// its size. The row has not moved since the press: a press neither scrolls nor moves a column.
function copyBox(record: DragState): Partial<DragState> {
  const row = pressedRow();
  if (row === null || !row.isConnected || dataId(row) !== record.itemId) return {};
  const box = row.getBoundingClientRect();
  return {
    cloneOffsetX: record.mouseDownX - box.left,
    cloneOffsetY: record.mouseDownY - box.top,
    cloneWidth: box.width,
    cloneHeight: box.height,
  };
}

function startDragIfMoved(store: RootStore, event: MouseEvent): void {
  const { ui } = store;
  const record = ui.dragging;
  if (ui.context !== "selection" || record === null) return;
  if (!movedFarEnoughToDrag(record.mouseDownX, record.mouseDownY, event.clientX, event.clientY)) {
    return;
  }
  ui.setDragging({ ...record, ...copyBox(record), status: "drag" });
  // A press on one item of a selection selected it alone; its drag takes the whole selection.
  if (record.selection.includes(ui.selection[0])) ui.selection.replace(record.selection);
}

function rowTarget(row: HTMLElement, clientY: number): DropTarget | null {
  const itemId = dataId(row);
  if (itemId === null) return null;
  const box = row.getBoundingClientRect();
  const style = getComputedStyle(row);
  const kind = rowDropKind(
    clientY - box.top,
    box.height,
    parseFloat(style.paddingTop) || 0,
    parseFloat(style.paddingBottom) || 0,
  );
  return { itemId, kind };
}

/** The row and drop zone under the pointer, or the first or last item of the column under it. */
export function dropTargetAt(store: RootStore, event: MouseEvent): DropTarget | null {
  const columnElement = nearest(event.target, COLUMN);
  const row = nearest(event.target, ITEM_CONTAINER);
  if (row !== null) return rowTarget(row, event.clientY);
  const columnId = dataId(columnElement);
  if (columnElement === null || columnId === null) return null;
  const column = store.columns.getColumnById(columnId);
  if (column === undefined) return null;
  return columnBandTarget(
    event.clientY - columnElement.getBoundingClientRect().top,
    column.getFirstItem()?.item.id,
    column.getLastItem()?.item.id,
  );
}

export const handleMouseMove = action("handleMouseMove", (store: RootStore, event: MouseEvent) => {
  const { ui } = store;
  ui.setMousePosition({
    clientX: event.clientX,
    clientY: event.clientY,
    pageX: event.pageX,
    pageY: event.pageY,
  });
  startDragIfMoved(store, event);
  const target = dropTargetAt(store, event);
  ui.setHoveredItemId(target?.itemId ?? null, target?.kind ?? null);
});

/** Follows the pointer: its position, the start of a drag and the drop target under it. */
export function useMouseMove(): void {
  const store = useStore();
  const onMove = useThrottle(
    (event: MouseEvent) => handleMouseMove(store, event),
    MOUSE_MOVE_THROTTLE_MS,
  );
  useEventListener<MouseEvent>("mousemove", onMove);
}
