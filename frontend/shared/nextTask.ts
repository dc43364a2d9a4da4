/**
 * Resolves in a later task of the page's event loop, so that input, painting and messages waiting
 * behind the caller run first. A message to a channel of its own comes without the clamp that
 * nested timers get, but WebKit may hand out the messages of several channels in one pass, ours
 * before older ones; the timer set from it comes after that pass, and unclamped, as no timer
 * runs it.
 */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      setTimeout(resolve, 0);
    };
    channel.port2.postMessage(null);
  });
}

// A hidden window draws no frames: past this, work waiting for the next frame goes on without it.
const FRAME_WAIT_MS = 100;

/**
 * Resolves in a task after the next frame has been drawn, or after `FRAME_WAIT_MS` when no frame
 * comes (a hidden or minimised window), so that what an input changed is shown before the work.
 */
export function afterNextFrame(): Promise<void> {
  const framed =
    typeof requestAnimationFrame === "function"
      ? new Promise<void>((resolve) => requestAnimationFrame(() => resolve())).then(nextTask)
      : nextTask();
  return Promise.race([framed, new Promise<void>((resolve) => setTimeout(resolve, FRAME_WAIT_MS))]);
}

/** Comes before each piece of work, told the piece's size in units of the caller's choosing. */
export type Turn = (size?: number) => Promise<void>;

/**
 * A turn before each piece of work: resolves at once while the piece is expected to end within
 * `ms` of holding the page, else gives the page a task's turn first and starts counting again.
 * A piece is expected to cost its size times the mean cost of a unit so far, so a slice ends
 * before a dear piece rather than after it. Each turn may cost the page a frame, so work of many
 * small pieces takes its turns by time rather than piece by piece.
 */
export function turnsEvery(
  ms: number,
  next: () => Promise<void> = nextTask,
  now: () => number = () => performance.now(),
): Turn {
  let since = now();
  let pieceStart = since;
  let pieceSize = 0;
  let spent = 0;
  let units = 0;
  return async (size = 1) => {
    const at = now();
    if (pieceSize > 0) {
      spent += at - pieceStart;
      units += pieceSize;
    }
    const expected = units === 0 ? 0 : (spent / units) * size;
    if (at - since + expected > ms) {
      await next();
      since = now();
    }
    pieceStart = now();
    pieceSize = size;
  };
}

// How long work the user does not wait for stands back after a key or a button: the input's own
// work and the frames that show it come first, and so does the next input of a quick hand.
const QUIET_AFTER_INPUT_MS = 120;
const INPUTS = ["keydown", "pointerdown", "mousedown", "wheel"] as const;
let lastInputAt = -Infinity;
let listening = false;

/** When the page last saw a key or a button pressed, on `performance.now()`'s clock. */
export function lastInputTime(): number {
  if (
    !listening &&
    typeof window !== "undefined" &&
    typeof window.addEventListener === "function"
  ) {
    listening = true;
    const note = () => (lastInputAt = performance.now());
    for (const type of INPUTS)
      window.addEventListener(type, note, { capture: true, passive: true });
  }
  return lastInputAt;
}

const timer = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * A turn for work done ahead of need: a timer's task, and none before `quietMs` have passed since
 * the last input.
 */
export async function backgroundTurn(
  quietMs = QUIET_AFTER_INPUT_MS,
  lastInput: () => number = lastInputTime,
  now: () => number = () => performance.now(),
): Promise<void> {
  await timer(0);
  for (;;) {
    const wait = lastInput() + quietMs - now();
    if (wait <= 0) return;
    await timer(wait);
  }
}
