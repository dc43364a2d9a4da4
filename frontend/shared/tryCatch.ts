// Error/value pairs: the error first (absent when the function returned), the value second.

export type ErrorValuePair<T> =
  readonly [error: unknown, value: undefined] | readonly [error: undefined, value: T];

// A bare `throw undefined` would otherwise read as success, since callers look at the first element.
function asError(thrown: unknown): unknown {
  return thrown === undefined || thrown === null ? new Error(String(thrown)) : thrown;
}

export function tryCatch<T>(fn: () => T): ErrorValuePair<T> {
  try {
    return [undefined, fn()];
  } catch (error) {
    return [asError(error), undefined];
  }
}

export async function tryCatchAsync<T>(fn: () => Promise<T>): Promise<ErrorValuePair<T>> {
  try {
    return [undefined, await fn()];
  } catch (error) {
    return [asError(error), undefined];
  }
}
