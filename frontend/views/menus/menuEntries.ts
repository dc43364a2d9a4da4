import type { AnyCommand } from "../../commands/Command";
import type { TriggerDefinition } from "../../shared/triggers";
import type { RootStore } from "../../app/RootStore";
import type { ContextHoverType } from "../../model/UiStore";

/** What the entries act on: the menu's column and, in the item menu, the right-clicked item. */
export interface MenuTarget {
  readonly store: RootStore;
  readonly columnId: string;
  readonly itemId: string | null;
}

export interface HoverFeedback {
  readonly type: ContextHoverType;
  readonly targetItemId: string | null;
}

export interface MenuEntry {
  readonly kind: "entry";
  readonly label: string;
  readonly icon: string;
  /** The trigger whose keys the entry shows. */
  readonly keys: TriggerDefinition;
  readonly hover: (target: MenuTarget) => HoverFeedback | null;
  readonly command: (target: MenuTarget) => AnyCommand;
}

export interface MenuSubmenu {
  readonly kind: "submenu";
  readonly label: string;
  readonly icon: string;
  readonly hover: ((target: MenuTarget) => HoverFeedback | null) | null;
  readonly entries: readonly MenuLine[];
}

export interface MenuSeparatorLine {
  readonly kind: "separator";
}

export type MenuLine = MenuEntry | MenuSubmenu | MenuSeparatorLine;

export const separator: MenuSeparatorLine = { kind: "separator" };

export const onSelection = (): HoverFeedback => ({ type: "context-selection", targetItemId: null });

export const afterItem = (itemId: string | null | undefined): HoverFeedback | null =>
  itemId === null || itemId === undefined
    ? null
    : { type: "context-indicator-after", targetItemId: itemId };

/** The last item of a displayed column, looked up anew at each use. */
export function lastItemOf(store: RootStore, columnId: string): string | undefined {
  return store.columns.getColumnById(columnId)?.getLastItem()?.item.id;
}

export function entry(
  label: string,
  icon: string,
  keys: TriggerDefinition,
  hover: MenuEntry["hover"],
  command: MenuEntry["command"],
): MenuEntry {
  return { kind: "entry", label, icon, keys, hover, command };
}

export function submenu(
  label: string,
  icon: string,
  hover: MenuSubmenu["hover"],
  entries: readonly MenuLine[],
): MenuSubmenu {
  return { kind: "submenu", label, icon, hover, entries };
}
