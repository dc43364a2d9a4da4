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
