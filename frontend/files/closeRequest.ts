/**
 * The event the host dispatches on the window when it is about to close it. Its `detail` takes the
 * work the host must wait for before it quits, as `waitUntil(promise)`.
 */
export const CLOSE_REQUESTED_EVENT = "vintrel:close-requested";

export interface CloseRequest {
  waitUntil(work: Promise<unknown>): void;
}

/**
 * Asks the page, as the host does before closing the window, to save what it holds, and settles
 * once that is done: for the page's own ways of ending the process, such as a restart.
 */
export async function requestSaveBeforeClose(): Promise<void> {
  const waits: Promise<unknown>[] = [];
  const request: CloseRequest = { waitUntil: (work) => void waits.push(work) };
  window.dispatchEvent(new CustomEvent(CLOSE_REQUESTED_EVENT, { detail: request }));
  await Promise.allSettled(waits);
}
