// The system's own words for a failed write, and what they mean to the user; the first that
// matches wins.
const MEANINGS: [RegExp, string][] = [
  [/os error 28\b|no space left/i, "The disk is full."],
  [/os error 122\b|quota/i, "Your disk quota is used up."],
  [/os error 30\b|read-only/i, "The disk can only be read, not written."],
  [/os error (13|1)\b|permission denied/i, "Vintrel is not allowed to write to this folder."],
  [
    /parent directory does not exist|os error 2\b/i,
    "The folder that holds the document is no longer there.",
  ],
  [/os error 5\b|input\/output error/i, "The disk reported an error while writing."],
  [/^Validation failed: /, "The document holds data that cannot be written."],
  [
    /^saving stopped making progress/,
    "The disk has stopped answering while the document was being saved.",
  ],
];

/** The reason a document could not be saved, in a user's words. */
export function saveFailureInWords(reason: string): string {
  for (const [pattern, meaning] of MEANINGS) if (pattern.test(reason)) return meaning;
  return `The system said: ${reason.replace(/\.$/, "")}.`;
}

/** The reason of a save that the host found stuck before the window could close. */
export const STALLED_SAVE = "saving stopped making progress";
