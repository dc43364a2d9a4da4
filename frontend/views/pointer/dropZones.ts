import type { HoveredKind } from "../../model/UiStore";

/** A drag starts once the pointer is farther than this from the press point. */
export const DRAG_START_DISTANCE = 10;
export const MOUSE_MOVE_THROTTLE_MS = 16;
export const DOUBLE_CLICK_MS = 300;
export const COPY_MODE_POLL_MS = 50;
/** Off the rows, above this distance from a column's top edge targets its first item. */
export const COLUMN_TOP_BAND = 55;
const BEFORE_FRACTION = 0.25;
const AFTER_FRACTION = 0.75;

export interface DropTarget {
  readonly itemId: string;
  readonly kind: HoveredKind;
}

/** Whether a pointer at (x, y) is far enough from the press at (fromX, fromY) to start a drag. */
export function movedFarEnoughToDrag(fromX: number, fromY: number, x: number, y: number): boolean {
  const dx = x - fromX;
  const dy = y - fromY;
  return dx * dx + dy * dy > DRAG_START_DISTANCE * DRAG_START_DISTANCE;
}

/**
 * The zone of a row at `y` below its top edge. The padding counts with the zone beside it, so the
 * first row's top padding is "before" and the last row's bottom padding "after".
 */
export function rowDropKind(
  y: number,
  height: number,
  paddingTop: number,
  paddingBottom: number,
): HoveredKind {
  const content = height - paddingTop - paddingBottom;
  if (y < paddingTop + BEFORE_FRACTION * content) return "before";
  if (y > paddingTop + AFTER_FRACTION * content) return "after";
  return "in";
}

/**
 * The target in a column's space outside its rows, `distance` below the column's top edge: its
 * first item above the band, its last item below it, nothing on the band or in an empty column.
 */
export function columnBandTarget(
  distance: number,
  firstItemId: string | undefined,
  lastItemId: string | undefined,
): DropTarget | null {
  if (distance < COLUMN_TOP_BAND && firstItemId !== undefined) {
    return { itemId: firstItemId, kind: "before" };
  }
  if (distance > COLUMN_TOP_BAND && lastItemId !== undefined) {
    return { itemId: lastItemId, kind: "after" };
  }
  return null;
}
