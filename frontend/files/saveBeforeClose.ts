import { runInAction } from "mobx";
import { useEffect } from "react";
import { Triggers } from "../shared/triggers";
import { editingEvents } from "../model/editingEvents";
import type { RootStore } from "../app/RootStore";
import { useStore } from "../model/StoreContext";
import { CLOSE_REQUESTED_EVENT, type CloseOutcome, type CloseRequest } from "./closeRequest";
import { SaveCurrentFileCommand } from "./SaveCurrentFileCommand";
import { saveFailureInWords, STALLED_SAVE } from "./saveFailureWords";

/** Settles with `work`, or with "stalled" as soon as the host says saving has stopped moving. */
function unlessStalled(request: CloseRequest, work: Promise<unknown>): Promise<"done" | "stalled"> {
  let stop = () => undefined as void;
  const stalled = new Promise<"stalled">((resolve) => {
    stop = request.onStall?.(() => resolve("stalled")) ?? stop;
  });
  const done = work.then(
    () => "done" as const,
    () => "done" as const,
  );
  return Promise.race([done, stalled]).finally(stop);
}

/**
 * Waits for every save; when the latest save of the open document failed, saves it once more.
 * Gives the reason it is still not saved, or null once it is.
 */
async function saveOnce(store: RootStore, request: CloseRequest): Promise<string | null> {
  const { file } = store;
  if ((await unlessStalled(request, file.saveQueue.idle())) === "stalled") return STALLED_SAVE;
  const path = file.currentFile;
  if (path === null || path === "") return null;
  const failed = file.saveQueue.failure(path);
  if (failed === undefined) return null;
  console.warn(`saveBeforeClose: saving ${path} again before the window closes: ${failed}`);
  const retried = new SaveCurrentFileCommand(Triggers.SaveFileWithTransaction).execute(store);
  if ((await unlessStalled(request, retried)) === "stalled") return STALLED_SAVE;
  return file.saveQueue.failure(path) ?? null;
}

/**
 * Everything the document holds reaches its file: the text of the editor still open is committed
 * as if editing had ended, every save, the one this starts included, is awaited, and a save that
 * failed is tried again. What still cannot be written is put to the user when one is there to ask
 * (try again, close without saving, keep the window); never is it dropped without a word.
 */
export async function saveBeforeClose(
  store: RootStore,
  request: CloseRequest = { waitUntil: () => undefined },
): Promise<CloseOutcome> {
  runInAction(() => {
    const editing = store.ui.editingItemId;
    if (editing !== null && editing !== "") editingEvents.emit("endEditing", { itemId: editing });
  });
  let asking = false;
  request.watch?.(() => {
    const { stage, steps } = store.file.saveQueue.progress();
    return { stage: asking ? "asking" : stage === "idle" ? "saving" : stage, steps };
  });
  for (;;) {
    const reason = await saveOnce(store, request);
    if (reason === null) return { outcome: "saved" };
    const path = store.file.currentFile ?? "";
    console.error(
      `saveBeforeClose: ${path} could not be saved before the window closes: ${reason}`,
    );
    if (request.attended !== true) return { outcome: "unsaved", reason };
    asking = true;
    const choice = await store.file.askBeforeClose({ path, words: saveFailureInWords(reason) });
    asking = false;
    if (choice === "discard") return { outcome: "discarded", reason };
    if (choice === "keep") return { outcome: "kept" };
  }
}

function isCloseRequest(event: Event): event is CustomEvent<CloseRequest> {
  return event instanceof CustomEvent && typeof event.detail?.waitUntil === "function";
}

/** Holds the window's close until the page has saved what it holds, or the user has decided. */
export function useSaveBeforeClose(): void {
  const store = useStore();
  useEffect(() => {
    const onClose = (event: Event) => {
      if (isCloseRequest(event)) event.detail.waitUntil(saveBeforeClose(store, event.detail));
    };
    window.addEventListener(CLOSE_REQUESTED_EVENT, onClose);
    return () => window.removeEventListener(CLOSE_REQUESTED_EVENT, onClose);
  }, [store]);
}
