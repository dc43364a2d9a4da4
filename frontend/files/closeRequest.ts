/**
 * The event the host dispatches on the window when it is about to close it. Its `detail` takes the
 * work the host must wait for before it quits, as `waitUntil(promise)`.
 */
export const CLOSE_REQUESTED_EVENT = "vintrel:close-requested";

/** What became of the page's changes when it was asked to close. */
export type CloseOutcome =
  | { outcome: "saved" }
  | { outcome: "unsaved"; reason: string }
  | { outcome: "discarded"; reason: string }
  | { outcome: "kept" };

/**
 * What the page is doing while it saves before a close, and how many steps its saves have taken:
 * the host reads it to tell a save that goes on from one that has stopped. "making": a text is
 * being made, a slice per task; "writing": a write is out; "asking": the user is being asked.
 */
export interface CloseProgress {
  readonly stage: "saving" | "making" | "writing" | "asking";
  readonly steps: number;
}

export interface CloseRequest {
  waitUntil(work: Promise<unknown>): void;
  /** Whether someone is there to be asked (a window's close) or not (SIGTERM). */
  readonly attended?: boolean;
  /** Lets the host read, while it waits, what the page is doing and how far it has got. */
  watch?(progress: () => CloseProgress): void;
  /** Calls `listener` when the host finds that saving has stopped making progress. */
  onStall?(listener: () => void): () => void;
}

function isCloseOutcome(value: unknown): value is CloseOutcome {
  return typeof value === "object" && value !== null && "outcome" in value;
}

/**
 * Asks the page, as the host does before closing the window, to save what it holds, and settles
 * once that is done: for the page's own ways of ending the process, such as a restart. False when
 * the user chose to keep the window instead.
 */
export async function requestSaveBeforeClose(): Promise<boolean> {
  const waits: Promise<unknown>[] = [];
  const request: CloseRequest = { attended: true, waitUntil: (work) => void waits.push(work) };
  window.dispatchEvent(new CustomEvent(CLOSE_REQUESTED_EVENT, { detail: request }));
  const settled = await Promise.allSettled(waits);
  return !settled.some(
    (result) =>
      result.status === "fulfilled" &&
      isCloseOutcome(result.value) &&
      result.value.outcome === "kept",
  );
}
