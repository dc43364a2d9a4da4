// Document text keeps the key order of the file. JSON.parse moves integer-like keys ("5") ahead of
// all others, so a document holding such a key is read a second time by the ordered reader below.

const INTEGER_LIKE_KEY = /^(?:0|[1-9]\d*)$/;
const MAYBE_INTEGER_LIKE_KEY = /"(?:0|[1-9]\d*)"\s*:/;

/** An object read from a document whose keys JSON.parse would reorder; immutable. */
export class OrderedObject {
  readonly entries: ReadonlyArray<readonly [string, unknown]>;

  constructor(entries: ReadonlyArray<readonly [string, unknown]>) {
    this.entries = Object.freeze(entries.map((entry) => Object.freeze([...entry] as const)));
    Object.freeze(this);
  }
}

export function mayHoldIntegerLikeKeys(text: string): boolean {
  return MAYBE_INTEGER_LIKE_KEY.test(text);
}

/** Own keys of a plain object, written safely whatever their names (`__proto__` included). */
export function definePlainEntry(target: object, key: string, value: unknown): void {
  Object.defineProperty(target, key, {
    value,
    enumerable: true,
    writable: true,
    configurable: true,
  });
}

function buildObject(entries: Array<[string, unknown]>): unknown {
  const merged = new Map<string, unknown>();
  for (const [key, value] of entries) merged.set(key, value);
  if ([...merged.keys()].some((key) => INTEGER_LIKE_KEY.test(key))) {
    return new OrderedObject([...merged]);
  }
  const plain = {};
  for (const [key, value] of merged) definePlainEntry(plain, key, value);
  return plain;
}

const WHITESPACE = /[ \t\n\r]*/y;
const LITERAL = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null/y;

/** Reads JSON text that JSON.parse has already accepted, keeping every object's key order. */
export function parseOrderedJSON(text: string): unknown {
  let at = 0;
  const skipWhitespace = () => {
    WHITESPACE.lastIndex = at;
    WHITESPACE.exec(text);
    at = WHITESPACE.lastIndex;
  };
  const readString = (): string => {
    let end = at + 1;
    while (text[end] !== '"') end += text[end] === "\\" ? 2 : 1;
    const value = JSON.parse(text.slice(at, end + 1)) as string;
    at = end + 1;
    return value;
  };
  const readValue = (): unknown => {
    skipWhitespace();
    const head = text[at];
    if (head === '"') return readString();
    if (head === "{" || head === "[") {
      const isObject = head === "{";
      const entries: Array<[string, unknown]> = [];
      const values: unknown[] = [];
      at += 1;
      skipWhitespace();
      if (text[at] === (isObject ? "}" : "]")) {
        at += 1;
        return isObject ? buildObject(entries) : values;
      }
      for (;;) {
        if (isObject) {
          skipWhitespace();
          const key = readString();
          skipWhitespace();
          at += 1;
          entries.push([key, readValue()]);
        } else {
          values.push(readValue());
        }
        skipWhitespace();
        const separator = text[at];
        at += 1;
        if (separator !== ",") return isObject ? buildObject(entries) : values;
      }
    }
    LITERAL.lastIndex = at;
    const literal = LITERAL.exec(text)?.[0] ?? "";
    at += literal.length;
    return JSON.parse(literal);
  };
  return readValue();
}

/** Compact JSON, as JSON.stringify writes it, with ordered objects in their own order. */
export function stringifyJSON(value: unknown): string {
  if (value instanceof OrderedObject) {
    return `{${value.entries.map(([key, entry]) => `${JSON.stringify(key)}:${stringifyJSON(entry)}`).join(",")}}`;
  }
  if (Array.isArray(value)) {
    return `[${value.map((entry) => (entry === undefined ? "null" : stringifyJSON(entry))).join(",")}]`;
  }
  if (typeof value === "object" && value !== null && !(value instanceof Date)) {
    const parts: string[] = [];
    for (const key of Object.keys(value)) {
      const entry = (value as Record<string, unknown>)[key];
      if (entry !== undefined) parts.push(`${JSON.stringify(key)}:${stringifyJSON(entry)}`);
    }
    return `{${parts.join(",")}}`;
  }
  return JSON.stringify(value);
}

/** Freezes a JSON value and everything in it (JSON values hold no cycles). */
export function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null) {
    for (const key of Object.keys(value)) deepFreeze((value as Record<string, unknown>)[key]);
    Object.freeze(value);
  }
  return value;
}
