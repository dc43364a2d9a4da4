import { action } from "mobx";
import { ExitEditCommand } from "../../commands/edit/ExitEditCommand";
import { AddToSelectionCommand } from "../../commands/pointer/AddToSelectionCommand";
import { ChangeEditCaretCommand } from "../../commands/pointer/ChangeEditCaretCommand";
import { ExtendSelectionToItemCommand } from "../../commands/pointer/ExtendSelectionToItemCommand";
import { SelectItemCommand } from "../../commands/pointer/SelectItemCommand";
import { Triggers } from "../../shared/triggers";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import { CONTEXT_MENU, dataId, EDITOR, ITEM, ITEM_CHECKBOX, nearest } from "./domTargets";
import { addModifierHeld, rangeModifierHeld } from "./modifiers";
import { useEventListener } from "./useEventListener";

let pressed: HTMLElement | null = null;

/**
 * The row of the last primary press on a row. Its box is measured once a drag starts
 * (useMouseMove): reading it at the press would make the engine lay out a large column in the
 * press's own task, for a press that most often is a click.
 */
export function pressedRow(): HTMLElement | null {
  return pressed;
}

function recordPress(store: RootStore, event: MouseEvent, row: HTMLElement, itemId: string): void {
  pressed = row;
  store.ui.setDragging({
    status: "start",
    isCopy: false,
    itemId,
    mouseDownX: event.clientX,
    mouseDownY: event.clientY,
    cloneOffsetX: 0,
    cloneOffsetY: 0,
    cloneWidth: 0,
    cloneHeight: 0,
    selection: store.ui.selection.slice(),
  });
}

/** While editing, a press in a row's text places the caret there and moves editing to that row. */
function pressWhileEditing(store: RootStore, event: MouseEvent, itemId: string): void {
  if (nearest(event.target, EDITOR) === null) return;
  // Keeps the press's default action: the later mousedown listeners would cancel it.
  event.stopImmediatePropagation();
  if (itemId === store.ui.editingItemId) return;
  store.commands.executeCommand(
    new ChangeEditCaretCommand(Triggers.ChangeEditCaretWithMouse, { itemId }),
  );
}

export const handleMouseDown = action("handleMouseDown", (store: RootStore, event: MouseEvent) => {
  if (event.button !== 0) return;
  const { ui, commands } = store;
  if (ui.contextMenu.isOpen && nearest(event.target, CONTEXT_MENU) === null) {
    ui.updateContextHover(null, null);
    ui.closeContextMenu();
  }
  if (nearest(event.target, ITEM_CHECKBOX) !== null) return;
  const row = nearest(event.target, ITEM);
  if (row === null) {
    commands.executeCommand(new ExitEditCommand(Triggers.ExitEditWithMouse));
    return;
  }
  const itemId = dataId(row);
  if (itemId === null) return;
  if (ui.context !== "edition") recordPress(store, event, row, itemId);
  if (rangeModifierHeld()) {
    commands.executeCommand(
      new ExtendSelectionToItemCommand(Triggers.ExtendSelectionWithMouse, { itemId }),
    );
  } else if (addModifierHeld()) {
    commands.executeCommand(
      new AddToSelectionCommand(Triggers.AddToSelectionWithMouse, { itemId }),
    );
  } else if (ui.context === "edition") {
    pressWhileEditing(store, event, itemId);
  } else {
    commands.executeCommand(new SelectItemCommand(Triggers.SelectWithLeftClick, { itemId }));
  }
});

/** Primary presses: closing the menu, leaving edit mode, selecting, and the start of a drag. */
export function useMouseDown(): void {
  const store = useStore();
  useEventListener<MouseEvent>("mousedown", (event) => handleMouseDown(store, event));
}
