import { toastStore } from "../shared/toasts";
import { fileNameFromPath } from "./paths";

// The notice shown for each document of each file store, so that a run of failed saves of one
// document shows one toast.
const shown = new WeakMap<object, Map<string, string>>();

function noticesOf(owner: object): Map<string, string> {
  let notices = shown.get(owner);
  if (notices === undefined) {
    notices = new Map();
    shown.set(owner, notices);
  }
  return notices;
}

/** Closes the notice of a failed save of `path`, if one is shown. */
export function clearSaveFailure(owner: object, path: string): void {
  const notices = noticesOf(owner);
  const id = notices.get(path);
  if (id === undefined) return;
  notices.delete(path);
  toastStore.close(id);
}

// A validation failure lists every violation; the notice shows its beginning.
const REASON_LENGTH = 300;

function shortReason(reason: string): string {
  const text = reason.replace(/\.$/, "");
  return text.length <= REASON_LENGTH ? text : text.slice(0, REASON_LENGTH) + "…";
}

/** Tells the user that the document on disk is behind; the notice stays until a save succeeds. */
export function showSaveFailure(owner: object, path: string, reason: string): void {
  clearSaveFailure(owner, path);
  const id = toastStore.add({
    title: "The document could not be saved",
    description:
      `${fileNameFromPath(path)}: ${shortReason(reason)}. ` +
      "Your changes are kept here and saved again with the next change.",
    kind: "error",
    timeout: 0,
  });
  noticesOf(owner).set(path, id);
}
