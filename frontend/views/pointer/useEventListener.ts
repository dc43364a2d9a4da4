import { useEffect, useLayoutEffect, useRef } from "react";

export type ListenerTarget = Pick<EventTarget, "addEventListener" | "removeEventListener">;

/**
 * Listens to `eventName` on `target` (the window by default) while the calling view lives. The
 * latest handler is called, so a new one each rendering does not re-subscribe.
 */
export function useEventListener<E extends Event = Event>(
  eventName: string,
  handler: (event: E) => void,
  target?: ListenerTarget | null,
): void {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    const element: unknown = target === undefined ? window : target;
    if (typeof (element as ListenerTarget | null)?.addEventListener !== "function") {
      throw new Error("Element does not support addEventListener");
    }
    const listening = element as ListenerTarget;
    const listener = (event: Event) => latest.current(event as E);
    listening.addEventListener(eventName, listener);
    return () => listening.removeEventListener(eventName, listener);
  }, [eventName, target]);
}
