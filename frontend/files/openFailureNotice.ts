import { toastStore } from "../shared/toasts";
import { fileNameFromPath } from "./paths";

// What the system's read errors mean to the user; the host answers with the system's own texts,
// and with its own where it refuses a file before reading it (they end the message, after the path).
const READ_CAUSES: [RegExp, string | ((found: RegExpExecArray) => string)][] = [
  [/ is not a regular file$/, "it is not a regular file but a device, a pipe or a socket"],
  [
    / is larger than (\d+ \w+), the most a text file may hold$/,
    (found) => `it is larger than ${found[1]}, the most a document may hold`,
  ],
  [/Is a directory/i, "this is a folder, not a document"],
  [/No such file or directory/i, "the file does not exist"],
  [/Permission denied|Operation not permitted/i, "you are not allowed to read this file"],
];

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Why a document could not be read, in the user's words. */
export function readFailureReason(error: unknown): string {
  const message = messageOf(error);
  for (const [pattern, reason] of READ_CAUSES) {
    const found = pattern.exec(message);
    if (found !== null) return typeof reason === "string" ? reason : reason(found);
  }
  // The cause follows the host's "failed to read <path>: " when there is no plainer word for it.
  const cause = message.slice(message.lastIndexOf(": ") + 2).replace(/\.$/, "");
  return `the file could not be read (${cause})`;
}

/** Why a document's text could not be loaded, in the user's words. */
export function loadFailureReason(text: string, error: unknown): string {
  if (text.trim() === "") return "the file is empty";
  if (error instanceof SyntaxError) return "its text is not a Vintrel document";
  return "its items are not in the form of a Vintrel document";
}

let shown: string | null = null;

/** Closes the notice of a failed open, if one is shown. */
export function clearOpenFailure(): void {
  if (shown !== null) toastStore.close(shown);
  shown = null;
}

/** Tells the user which document did not open and why; it replaces the notice of an earlier one. */
export function showOpenFailure(path: string, reason: string): void {
  clearOpenFailure();
  shown = toastStore.add({
    title: "The document could not be opened",
    description: `${fileNameFromPath(path)}: ${reason}.`,
    kind: "error",
    timeout: 0,
  });
}
