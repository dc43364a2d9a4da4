/**
 * Resolves in a later task of the page's event loop, so that input and painting waiting behind
 * the caller run first. A message to a channel of its own comes without the clamp that nested
 * timers get.
 */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * A turn between two pieces of work: resolves at once until the work has held the page for `ms`,
 * then gives the page a task's turn and starts counting again. Each turn may cost the page a
 * frame, so work of many small pieces takes its turns by time rather than piece by piece.
 */
export function turnsEvery(
  ms: number,
  next: () => Promise<void> = nextTask,
  now: () => number = () => performance.now(),
): () => Promise<void> {
  let since = now();
  return async () => {
    if (now() - since < ms) return;
    await next();
    since = now();
  };
}
