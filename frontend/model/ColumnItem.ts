import { computed, type IComputedValue } from "mobx";
import type { Column } from "./Column";
import type { Item } from "./Item";
import type { UiStore } from "./UiStore";

export type RowState =
  | "context-indicator-after"
  | "context-selection"
  | "dragover-before"
  | "dragover-after"
  | "dragover-in"
  | "picking"
  | "dragging"
  | "editing"
  | "can-editing-and-path"
  | "can-editing"
  | "selected"
  | "path"
  | "none";

function contextMenuState(ui: UiStore, id: string): RowState {
  const type = ui.contextHoverType;
  const target = ui.contextHoverTargetItemId;
  if (type === "context-indicator-after" && target === id) return "context-indicator-after";
  if (type === "context-selection" && ui.isSelected(id)) return "context-selection";
  if (type === "context-selection-mouseposition" && target === id) return "context-selection";
  return "none";
}

function dragState(ui: UiStore, id: string): RowState {
  const selected = ui.isSelected(id);
  // The drop test is read only for the hovered row, so a pointer move re-derives one row.
  if (!selected && ui.isHovered(id) && ui.isValidDrop()) {
    if (ui.hoveredKind === "before") return "dragover-before";
    if (ui.hoveredKind === "after") return "dragover-after";
    return "dragover-in";
  }
  return selected ? "picking" : "dragging";
}

// A row that neither the selection, the path nor the edited item marks takes the word every such
// row shares, "can-editing" while an item is being edited and "none" otherwise. It is added when
// the state is read, so that editing beginning or ending derives no such row again.
const UNMARKED = "unmarked";
type DerivedState = RowState | typeof UNMARKED;

// Each row asks about its own id only, so that a change of the selection, the path or the edited
// item re-derives the rows it concerns rather than every row of the column.
function editingState(ui: UiStore, id: string): DerivedState {
  if (ui.isEditing(id)) return "editing";
  const onPath = ui.isOnPath(id);
  if (!onPath && !ui.isSelected(id)) return UNMARKED;
  if (ui.isEditingAny) return onPath ? "can-editing-and-path" : "can-editing";
  return ui.isSelected(id) ? "selected" : "path";
}

/** One entry of a column, with the state its row is drawn in. */
export class ColumnItem {
  readonly item: Item;
  readonly column: Column;
  private readonly stateValue: IComputedValue<DerivedState>;
  private readonly hasChildrenValue: IComputedValue<boolean>;

  constructor(column: Column, item: Item) {
    this.column = column;
    this.item = item;
    this.stateValue = computed(() => this.deriveState());
    this.hasChildrenValue = computed(() => this.item.hasChildren);
  }

  get hasChildren(): boolean {
    return this.hasChildrenValue.get();
  }

  get state(): RowState {
    const derived = this.stateValue.get();
    if (derived !== UNMARKED) return derived;
    return this.column.store.ui.isEditingAny ? "can-editing" : "none";
  }

  /** `state`, with "none" for a row whose word follows only whether some item is being edited:
   * what a view that draws those two words alike reads, so that editing beginning or ending
   * reaches none of those rows. */
  get markedState(): RowState {
    const derived = this.stateValue.get();
    return derived === UNMARKED ? "none" : derived;
  }

  // Found by item, not by entry: an entry stands for its item while the item stays in the column.
  getPreviousItem(): ColumnItem | undefined {
    const entries = this.column.columnItems;
    const at = entries.findIndex((entry) => entry.item === this.item);
    return at > 0 ? entries[at - 1] : undefined;
  }

  getNextItem(): ColumnItem | undefined {
    const entries = this.column.columnItems;
    const at = entries.findIndex((entry) => entry.item === this.item);
    return at >= 0 ? entries[at + 1] : undefined;
  }

  private deriveState(): DerivedState {
    const ui = this.column.store.ui;
    const id = this.item.id;
    const rules = ui.rowRules;
    if (rules === "contextmenu") return contextMenuState(ui, id);
    if (rules === "drag") return dragState(ui, id);
    return editingState(ui, id);
  }
}
