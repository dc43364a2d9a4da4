import type { DragState } from "../model/UiStore";

/**
 * The interface's record of a drag of `selection`, held at its first item, pressed at the origin,
 * with a copy of no size; `fields` replace any of it.
 */
export function dragRecord(
  status: DragState["status"],
  selection: string[],
  fields: Partial<DragState> = {},
): DragState {
  return {
    status,
    isCopy: false,
    itemId: selection[0],
    mouseDownX: 0,
    mouseDownY: 0,
    cloneOffsetX: 0,
    cloneOffsetY: 0,
    cloneWidth: 0,
    cloneHeight: 0,
    selection,
    ...fields,
  };
}
