import { useCallback, useEffect, useLayoutEffect, useRef } from "react";

/**
 * A function that runs `callback` at most once per `intervalMs`: at once when the interval since
 * the last run is over, otherwise once when it ends, with the latest arguments.
 */
export function useThrottle<A extends unknown[]>(
  callback: (...args: A) => void,
  intervalMs: number,
): (...args: A) => void {
  const latest = useRef(callback);
  const lastRun = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestArgs = useRef<A | null>(null);
  useLayoutEffect(() => {
    latest.current = callback;
  });
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    },
    [],
  );
  return useCallback(
    (...args: A) => {
      latestArgs.current = args;
      const elapsed = Date.now() - lastRun.current;
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      if (elapsed >= intervalMs) {
        lastRun.current = Date.now();
        latest.current(...args);
        return;
      }
      timer.current = setTimeout(() => {
        timer.current = null;
        lastRun.current = Date.now();
        latest.current(...(latestArgs.current as A));
      }, intervalMs - elapsed);
    },
    [intervalMs],
  );
}
