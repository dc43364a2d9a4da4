import { getObserverTree } from "mobx";
import type { RootStore } from "../app/RootStore";

interface ObserverTree {
  name: string;
  observers?: ObserverTree[];
}

/** The values of the interface that change at a click or a key, by their names on `UiStore`. */
export const CHANGED_AT_EACH_INPUT = [
  "dragging",
  "selection",
  "editingItemId",
  "contextMenu",
  "printDialog",
  "commandMenu",
] as const;

/**
 * How many reactions a change of the interface's `value` reaches, however indirectly: the leaves
 * of its observer tree, those whose name `counts` takes.
 */
export function reactionsReached(
  store: RootStore,
  value: (typeof CHANGED_AT_EACH_INPUT)[number],
  counts: (name: string) => boolean = () => true,
): number {
  const below = (tree: ObserverTree): number =>
    tree.observers === undefined
      ? Number(counts(tree.name))
      : tree.observers.reduce((sum, next) => sum + below(next), 0);
  const tree =
    value === "selection" ? getObserverTree(store.ui.selection) : getObserverTree(store.ui, value);
  return below(tree as ObserverTree);
}
