import { describe, expect, it } from "vitest";
import { saveFailureInWords, STALLED_SAVE } from "./saveFailureWords";

describe("saveFailureInWords", () => {
  it.each([
    [
      "Unable to write to temporary file: No space left on device (os error 28)",
      "The disk is full.",
    ],
    [
      "Unable to write to temporary file: Disk quota exceeded (os error 122)",
      "Your disk quota is used up.",
    ],
    [
      "Unable to create temporary file /m/a.vrl.tmp: Read-only file system (os error 30)",
      "The disk can only be read, not written.",
    ],
    [
      "Unable to create temporary file /m/a.vrl.tmp: Permission denied (os error 13)",
      "Vintrel is not allowed to write to this folder.",
    ],
    [
      "Parent directory does not exist: /gone",
      "The folder that holds the document is no longer there.",
    ],
    [
      "Unable to write to temporary file: Input/output error (os error 5)",
      "The disk reported an error while writing.",
    ],
    ['Validation failed: [{"path":"/0/id"}]', "The document holds data that cannot be written."],
    [STALLED_SAVE, "The disk has stopped answering while the document was being saved."],
    // An error number that merely begins with a known one is not that one.
    [
      "Unable to write to temporary file: Bad file descriptor (os error 9)",
      "The system said: Unable to write to temporary file: Bad file descriptor (os error 9).",
    ],
    ["the window has closed.", "The system said: the window has closed."],
  ])("%s", (reason, words) => {
    expect(saveFailureInWords(reason)).toBe(words);
  });
});
