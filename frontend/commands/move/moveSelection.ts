import type { ColumnItem } from "../../model/ColumnItem";
import {
  generatePositionsAfter,
  generatePositionsBefore,
  generatePositionsBetween,
} from "../../model/positions";
import type { RootStore } from "../../app/RootStore";
import type { Column } from "../../model/Column";
import { selectedItemsByPosition, selectionColumn } from "../selection/selectionHelpers";

export type MoveDirection = "up" | "down" | "first" | "last";

function keysBelow(reference: ColumnItem, n: number): string[] {
  const next = reference.getNextItem();
  return next === undefined
    ? generatePositionsAfter(reference.item.position, n)
    : generatePositionsBetween(reference.item.position, next.item.position, n);
}

function keysAbove(reference: ColumnItem, n: number): string[] {
  const previous = reference.getPreviousItem();
  return previous === undefined
    ? generatePositionsBefore(reference.item.position, n)
    : generatePositionsBetween(previous.item.position, reference.item.position, n);
}

const NEW_KEYS: Record<
  MoveDirection,
  (column: Column, selection: readonly string[], n: number) => string[] | undefined
> = {
  down: (column, selection, n) => {
    const reference = column.getNextItemFromList(selection);
    return reference && keysBelow(reference, n);
  },
  up: (column, selection, n) => {
    const reference = column.getPreviousItemFromList(selection);
    return reference && keysAbove(reference, n);
  },
  first: (column, _selection, n) => {
    const reference = column.getFirstItem();
    return reference && generatePositionsBefore(reference.item.position, n);
  },
  last: (column, _selection, n) => {
    const reference = column.getLastItem();
    return reference && generatePositionsAfter(reference.item.position, n);
  },
};

/** The selected items, side by side in their order, one step up or down, or to an end. */
export function moveSelection(store: RootStore, direction: MoveDirection): void {
  if (store.ui.selection.length === 0) return;
  const column = selectionColumn(store);
  if (column === undefined) return;
  const items = selectedItemsByPosition(store);
  const keys = NEW_KEYS[direction](column, store.ui.selection, items.length);
  if (keys === undefined) return;
  items.forEach((item, at) => item.updatePosition(keys[at]));
}
