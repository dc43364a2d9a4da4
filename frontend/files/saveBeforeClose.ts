import { runInAction } from "mobx";
import { useEffect } from "react";
import { editingEvents } from "../model/editingEvents";
import type { RootStore } from "../model/RootStore";
import { useStore } from "../model/StoreContext";
import { CLOSE_REQUESTED_EVENT, type CloseRequest } from "./closeRequest";

/**
 * Everything the document holds reaches its file: the text of the editor still open is committed
 * as if editing had ended, and every save, the one this starts included, is awaited.
 */
export async function saveBeforeClose(store: RootStore): Promise<void> {
  runInAction(() => {
    const editing = store.ui.editingItemId;
    if (editing !== null && editing !== "") editingEvents.emit("endEditing", { itemId: editing });
  });
  await store.file.saveQueue.idle();
}

function isCloseRequest(event: Event): event is CustomEvent<CloseRequest> {
  return event instanceof CustomEvent && typeof event.detail?.waitUntil === "function";
}

/** Holds the window's close until the page has saved what it holds. */
export function useSaveBeforeClose(): void {
  const store = useStore();
  useEffect(() => {
    const onClose = (event: Event) => {
      if (isCloseRequest(event)) event.detail.waitUntil(saveBeforeClose(store));
    };
    window.addEventListener(CLOSE_REQUESTED_EVENT, onClose);
    return () => window.removeEventListener(CLOSE_REQUESTED_EVENT, onClose);
  }, [store]);
}
