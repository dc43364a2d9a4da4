import { action, computed, makeObservable, observable, observe, untracked } from "mobx";
import type { Item } from "./Item";
import { ChangeGate, KeyedMembership, KeyedSignals } from "./keyedSignals";
import type { RootStore } from "../app/RootStore";

export type InteractionContext =
  "dialog" | "contextmenu" | "drag" | "edition" | "selection" | "none";
export type HoveredKind = "before" | "after" | "in";
export type ContextHoverType =
  | "context-indicator-after"
  | "context-selection"
  | "context-selection-mouseposition"
  | "context-column";

export interface MousePosition {
  clientX: number;
  clientY: number;
  pageX: number;
  pageY: number;
}

export interface DragState {
  status: "start" | "drag";
  isCopy: boolean;
  itemId: string;
  mouseDownX: number;
  mouseDownY: number;
  cloneOffsetX: number;
  cloneOffsetY: number;
  cloneWidth: number;
  cloneHeight: number;
  selection: string[];
}

export interface ContextMenuState {
  isOpen: boolean;
  columnId: string | null;
  itemId: string | null;
  x: number;
  y: number;
}

export interface CommandMenuState {
  isOpen: boolean;
}

export interface PrintDialogState {
  isOpen: boolean;
  firstLevelItemIds?: string[];
}

export interface ContainerSize {
  width: number;
  height: number;
}

/** Width of one column slot, in pixels. */
const COLUMN_SLOT_WIDTH = 350;

const CLOSED_CONTEXT_MENU: ContextMenuState = {
  isOpen: false,
  columnId: null,
  itemId: null,
  x: 0,
  y: 0,
};

/** Everything the interface knows besides the document, and the interaction context it gives. */
export class UiStore {
  readonly store: RootStore;
  containerSize: ContainerSize = { width: 0, height: 0 };
  readonly selection = observable.array<string>([]);
  readonly path = observable.array<string>([]);
  hoveredItemId: string | null = null;
  hoveredKind: HoveredKind | null = null;
  editingItemId: string | null = null;
  mousePosition: MousePosition = { clientX: 0, clientY: 0, pageX: 0, pageY: 0 };
  dragging: DragState | null = null;
  readonly draggingParents = observable.array<string>([]);
  contextHoverType: ContextHoverType | null = null;
  contextHoverTargetItemId: string | null = null;
  contextMenu: ContextMenuState = { ...CLOSED_CONTEXT_MENU };
  commandMenu: CommandMenuState = { isOpen: false };
  printDialog: PrintDialogState = { isOpen: false };
  showHelp = false;
  // Asked by every row of a column: told by id, a change re-derives the rows it concerns only.
  private readonly selected: KeyedMembership;
  private readonly onPath: KeyedMembership;
  private readonly editingSignals = new KeyedSignals();
  private readonly hoverSignals = new KeyedSignals();
  private readonly rowRulesGate = new ChangeGate("UiStore.rowRules", () => {
    const context = this.context;
    return context === "contextmenu" || context === "drag" ? context : "editing";
  });

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      containerSize: observable.ref,
      hoveredItemId: observable,
      hoveredKind: observable,
      editingItemId: observable,
      mousePosition: observable.ref,
      dragging: observable.ref,
      contextHoverType: observable,
      contextHoverTargetItemId: observable,
      contextMenu: observable.ref,
      commandMenu: observable.ref,
      printDialog: observable.ref,
      showHelp: observable,
      context: computed,
      isEditingAny: computed,
      maxDisplayedColumns: computed,
      selectionSet: computed,
      pathSet: computed,
      validDrop: computed,
      setContainerSize: action,
      setEditingItemId: action,
      setMousePosition: action,
      setHoveredItemId: action,
      setDragging: action,
      startDragging: action,
      stopDragging: action,
      selectedItem: action,
      addItemToSelection: action,
      addItemsToSelection: action,
      openFolder: action,
      setCommandMenu: action,
      setPrintDialog: action,
      updateShowHelp: action,
      updateContextMenu: action,
      updateContextHover: action,
      closeContextMenu: action,
    });
    this.selected = new KeyedMembership(this.selection);
    this.onPath = new KeyedMembership(this.path);
    observe(this, "editingItemId", ({ oldValue, newValue }) => {
      if (oldValue != null) this.editingSignals.reportChanged(oldValue);
      if (newValue != null) this.editingSignals.reportChanged(newValue);
    });
    observe(this, "hoveredItemId", ({ oldValue, newValue }) => {
      if (oldValue != null) this.hoverSignals.reportChanged(oldValue);
      if (newValue != null) this.hoverSignals.reportChanged(newValue);
    });
  }

  get context(): InteractionContext {
    if (!this.store.file.hasDocument) return "dialog";
    if (this.contextMenu.isOpen) return "contextmenu";
    if (this.printDialog.isOpen || this.commandMenu.isOpen) return "dialog";
    if (this.store.file.closeQuestion !== null) return "dialog";
    if (this.dragging !== null && this.dragging.status === "drag") return "drag";
    if (this.editingItemId !== null && this.editingItemId !== "") return "edition";
    if (this.selection.length > 0) return "selection";
    return "none";
  }

  /** Which rules give a row its state: those of the context menu, of a drag, or of editing and
   * selection in every other context. It changes far more rarely than `context`, with which
   * every row of every column would be derived again, at the first selection for one; and its
   * observers hear only of its turns, not of every change of the context, which every press, key
   * and selection makes. */
  get rowRules(): "contextmenu" | "drag" | "editing" {
    return this.rowRulesGate.get();
  }

  get maxDisplayedColumns(): number {
    return Math.max(0, Math.floor(this.containerSize.width / COLUMN_SLOT_WIDTH));
  }

  /** `selection` as a set, for rows that ask whether they are selected. */
  get selectionSet(): ReadonlySet<string> {
    return new Set(this.selection);
  }

  get pathSet(): ReadonlySet<string> {
    return new Set(this.path);
  }

  /** Whether `id` is selected; a derivation that asks is re-run when that id's membership changes. */
  isSelected(id: string): boolean {
    return this.selected.has(id);
  }

  /** Whether `id` is on the open path, asked by id as `isSelected` is. */
  isOnPath(id: string): boolean {
    return this.onPath.has(id);
  }

  /** Whether `id` is the item being edited, asked by id. */
  isEditing(id: string): boolean {
    this.editingSignals.reportObserved(id);
    return untracked(() => this.editingItemId) === id;
  }

  /** Whether some item is being edited. */
  get isEditingAny(): boolean {
    return this.editingItemId !== null && this.editingItemId !== "";
  }

  /** Whether the pointer is over `id`, asked by id. */
  isHovered(id: string): boolean {
    this.hoverSignals.reportObserved(id);
    return untracked(() => this.hoveredItemId) === id;
  }

  get validDrop(): boolean {
    const { dragging, hoveredItemId } = this;
    if (dragging === null || hoveredItemId === null || this.selectionSet.has(hoveredItemId)) {
      return false;
    }
    const hoveredIsAncestor = this.chainFromAnchor().some((item) => item.id === hoveredItemId);
    return !(this.hoveredKind === "in" && hoveredIsAncestor);
  }

  setContainerSize(width: number, height: number): void {
    this.containerSize = { width, height };
  }

  setEditingItemId(itemId: string | null): void {
    this.editingItemId = itemId;
    if (itemId !== null && itemId !== "") this.selectedItem(itemId);
  }

  setMousePosition(position: MousePosition): void {
    this.mousePosition = position;
  }

  setHoveredItemId(itemId: string | null, kind: HoveredKind | null = null): void {
    this.hoveredKind = kind;
    this.hoveredItemId = itemId;
  }

  setDragging(next: DragState | null): void {
    const current = this.dragging;
    if (current?.status === "start" && next?.status === "drag") this.startDragging();
    // Leaving a running drag by any path clears the dimmed ancestors.
    if (current?.status === "drag" && next?.status !== "drag") this.stopDragging();
    this.dragging = next;
  }

  startDragging(): void {
    const parents: string[] = [];
    const anchor = this.selection.length > 0 ? this.selection[0] : undefined;
    const visited = new Set<Item>();
    let current = anchor === undefined ? undefined : this.store.pool.getItemById(anchor);
    while (current !== undefined && !visited.has(current)) {
      visited.add(current);
      parents.push(current.parent_id);
      current = this.store.pool.getItemById(current.parent_id);
    }
    this.draggingParents.replace(parents);
  }

  stopDragging(): void {
    this.draggingParents.clear();
  }

  selectedItem(itemId: string): void {
    this.selection.replace([itemId]);
  }

  addItemToSelection(itemId: string): void {
    if (this.selection.length === 0 || this.selection.includes(itemId)) return;
    const anchor = this.store.pool.getItemById(this.selection[0]);
    if (anchor === undefined) return;
    const column = this.store.columns.getColumnByChildId(anchor.id);
    if (column === undefined) return;
    if (column.columnItems.some((entry) => entry.item.id === itemId)) this.selection.push(itemId);
  }

  addItemsToSelection(itemIds: readonly string[]): void {
    for (const itemId of itemIds) this.addItemToSelection(itemId);
  }

  openFolder(itemId: string): void {
    const chain: string[] = [];
    const visited = new Set<Item>();
    let current = this.store.pool.getItemById(itemId);
    while (current !== undefined && !visited.has(current)) {
      visited.add(current);
      chain.push(current.id);
      current = this.store.pool.getItemById(current.parent_id);
    }
    this.path.replace(chain.reverse());
  }

  setCommandMenu(state: CommandMenuState): void {
    this.commandMenu = state;
  }

  setPrintDialog(state: PrintDialogState): void {
    this.printDialog = state;
  }

  updateShowHelp(show: boolean): void {
    this.showHelp = show;
  }

  updateContextMenu(state: ContextMenuState): void {
    this.contextMenu = state;
  }

  updateContextHover(type: ContextHoverType | null, targetItemId: string | null = null): void {
    this.contextHoverType = type;
    this.contextHoverTargetItemId = targetItemId;
  }

  closeContextMenu(): void {
    this.contextMenu = { ...CLOSED_CONTEXT_MENU };
  }

  /** Whether a drop at the hovered place is allowed; cached while observed. */
  isValidDrop(): boolean {
    return this.validDrop;
  }

  /** The anchor's item and its existing ancestors, each once. */
  private chainFromAnchor(): Item[] {
    const chain = new Set<Item>();
    const anchor = this.selection.length > 0 ? this.selection[0] : undefined;
    let current = anchor === undefined ? undefined : this.store.pool.getItemById(anchor);
    while (current !== undefined && !chain.has(current)) {
      chain.add(current);
      current = this.store.pool.getItemById(current.parent_id);
    }
    return [...chain];
  }
}
