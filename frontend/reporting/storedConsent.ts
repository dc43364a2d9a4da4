/**
 * Whether the entry stored under `userAcceptedErrorReporting` is the user's consent: only a
 * `true`, bare or as the entry's `value`. The preferences shown and every sender read it by this
 * one rule, so a report can never go out while the setting reads off.
 */
export function isConsent(entry: unknown): boolean {
  if (entry === true) return true;
  return (
    typeof entry === "object" &&
    entry !== null &&
    !Array.isArray(entry) &&
    Object.hasOwn(entry, "value") &&
    (entry as { value: unknown }).value === true
  );
}
