import { reaction } from "mobx";
import { useEffect } from "react";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import { COPY_MODE_POLL_MS } from "./dropZones";
import { duplicateModifierHeld } from "./modifiers";

function refreshCopyMode(store: RootStore): void {
  const record = store.ui.dragging;
  const isCopy = duplicateModifierHeld();
  // An unchanged record is kept, so what observes the drag is not redrawn every tick.
  if (record !== null && record.isCopy !== isCopy) store.ui.setDragging({ ...record, isCopy });
}

/** While a drag runs, polls the duplicate modifier into the drag record's `isCopy`. */
export function watchDragCopyMode(store: RootStore): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;
  const stop = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  const dispose = reaction(
    () => store.ui.dragging?.status === "drag",
    (dragging) => {
      stop();
      if (dragging) timer = setInterval(() => refreshCopyMode(store), COPY_MODE_POLL_MS);
    },
    { fireImmediately: true },
  );
  return () => {
    dispose();
    stop();
  };
}

export function useDragCopyMode(): void {
  const store = useStore();
  useEffect(() => watchDragCopyMode(store), [store]);
}
