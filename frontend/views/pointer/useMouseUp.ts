import { action, reaction } from "mobx";
import { CancelDragCommand } from "../../commands/drag/CancelDragCommand";
import { DropDuplicateCommand } from "../../commands/drop/DropDuplicateCommand";
import { DropMoveCommand } from "../../commands/drop/DropMoveCommand";
import { liesInDraggedSubtree } from "../../commands/drop/resolveDrop";
import { EnterEditCommand } from "../../commands/edit/EnterEditCommand";
import { Triggers } from "../../shared/triggers";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import { useEffect, useRef } from "react";
import { dataId, ITEM, nearest } from "./domTargets";
import { DOUBLE_CLICK_MS } from "./dropZones";
import { duplicateModifierHeld } from "./modifiers";
import { useEventListener } from "./useEventListener";

/** The last release on an item, to tell a double click. */
export interface ClickRecord {
  itemId: string;
  timestamp: number;
}

export const emptyClickRecord = (): ClickRecord => ({ itemId: "", timestamp: 0 });

function dropIfValid(store: RootStore): void {
  const { ui, commands } = store;
  const target = ui.hoveredItemId;
  if (ui.dragging?.status !== "drag" || !ui.isValidDrop() || target === null) return;
  if (liesInDraggedSubtree(store, target, new Set(ui.selection))) return;
  // Read at the release itself: the copy badge may lag behind the key.
  commands.executeCommand(
    duplicateModifierHeld()
      ? new DropDuplicateCommand(Triggers.DuplicateSelectionWithDrag)
      : new DropMoveCommand(Triggers.MoveSelectionWithDrag),
  );
}

function detectDoubleClick(store: RootStore, event: MouseEvent, record: ClickRecord): void {
  const itemId = dataId(nearest(event.target, ITEM));
  if (itemId === null) return;
  const now = Date.now();
  if (itemId === record.itemId && now - record.timestamp < DOUBLE_CLICK_MS) {
    store.commands.executeCommand(
      new EnterEditCommand(Triggers.EnterEditWithMouse, { trigger: "DOUBLE_CLICK", itemId }),
    );
    Object.assign(record, emptyClickRecord());
  } else {
    Object.assign(record, { itemId, timestamp: now });
  }
}

export const handleMouseUp = action(
  "handleMouseUp",
  (store: RootStore, event: MouseEvent, record: ClickRecord) => {
    try {
      dropIfValid(store);
    } finally {
      // A drop that throws (equal keys in a loaded file) still ends the drag.
      store.commands.executeCommand(new CancelDragCommand(Triggers.CancelDragWithMouseUp));
      detectDoubleClick(store, event, record);
    }
  },
);

/** Releases of any button: the drop, the end of the drag and the double click. */
export function useMouseUp(): void {
  const store = useStore();
  const record = useRef<ClickRecord>(emptyClickRecord());
  // Releases with an edit begun or ended between them are two clicks, however close in time:
  // the click after an edit selects its row rather than editing it again.
  useEffect(
    () =>
      reaction(
        () => store.ui.editingItemId,
        () => Object.assign(record.current, emptyClickRecord()),
      ),
    [store],
  );
  useEventListener<MouseEvent>("mouseup", (event) => handleMouseUp(store, event, record.current));
}
