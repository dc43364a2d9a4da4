import type { Column } from "../../model/Column";
import {
  generatePositions,
  generatePositionsAfter,
  generatePositionsBetween,
} from "../../model/positions";

/** n ascending keys right after the last of the ids in the column; n fresh keys when none is in it. */
export function positionsAfterSelection(
  column: Column,
  selectedIds: readonly string[],
  n: number,
): string[] {
  const last = column.getLastItemFromList(selectedIds);
  if (last === undefined) return generatePositions(n);
  const next = last.getNextItem();
  return next === undefined
    ? generatePositionsAfter(last.item.position, n)
    : generatePositionsBetween(last.item.position, next.item.position, n);
}

/** n ascending keys after the column's last item, or fresh keys for an empty column. */
export function positionsAtColumnEnd(column: Column, n: number): string[] {
  const last = column.getLastItem();
  return last === undefined ? generatePositions(n) : generatePositionsAfter(last.item.position, n);
}

/** "a0", "a1" and on: the keys of the children of a copied or pasted item. */
export function freshPositions(n: number): string[] {
  return generatePositions(n);
}
