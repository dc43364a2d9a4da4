// The rule both halves' error reports follow (the native half in src/sentry/event.cpp): the
// user's home folder, as the host gives it, is written "~" wherever it stands as a whole name,
// so that paths in messages do not carry the user's name. The cases both are held to are in
// tests/shared/home_scrub_cases.json.

/** Characters that continue a file name, so "/home/al" does not end inside "/home/alice". */
function continuesName(c: string): boolean {
  return /[A-Za-z0-9._\-~+@]/.test(c) || c.charCodeAt(0) >= 0x80;
}

export function textWithoutHome(text: string, home: string): string {
  if (home.length < 2) return text; // "/" or nothing: nothing personal to hide
  let out = "";
  let from = 0;
  for (let at = text.indexOf(home); at !== -1; at = text.indexOf(home, at + 1)) {
    const end = at + home.length;
    if (at < from || (end < text.length && continuesName(text[end]))) continue;
    out += text.slice(from, at) + "~";
    from = end;
  }
  return out + text.slice(from);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null) return false;
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/**
 * Every text in the value's arrays and plain objects, however deep, with the home folder written
 * "~". Anything else (the client's own scopes among its processing data) is kept as it is, and
 * so is a part met a second time, so a cycle ends the walk.
 */
export function withoutHome<T>(value: T, home: string, seen = new WeakSet<object>()): T {
  if (typeof value === "string") return textWithoutHome(value, home) as T;
  if (!Array.isArray(value) && !isPlainObject(value)) return value;
  if (seen.has(value)) return value;
  seen.add(value);
  if (Array.isArray(value)) return value.map((item: unknown) => withoutHome(item, home, seen)) as T;
  const copy: Record<string, unknown> = {};
  for (const [key, member] of Object.entries(value)) copy[key] = withoutHome(member, home, seen);
  return copy as T;
}
