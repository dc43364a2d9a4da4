// What a record holds beyond the item's own fields is written back as it was read: a number such as
// 12345678901234567890 or 1.0, a string's escapes and the order of keys would not survive
// JSON.parse and JSON.stringify. Those texts are read from the document itself.

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const BLANK = /[ \t\n\r]/;

function isBlank(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}

/** Where the string that starts at `start` ends (just past its closing quote). */
function stringEnd(text: string, start: number): number {
  let from = start + 1;
  for (;;) {
    const quote = text.indexOf('"', from);
    let before = quote - 1;
    while (text.charCodeAt(before) === BACKSLASH) before -= 1;
    if ((quote - 1 - before) % 2 === 0) return quote + 1;
    from = quote + 1;
  }
}

/** Where the value that starts at `start` ends; nesting is counted, not recursed into. */
function valueEnd(text: string, start: number): number {
  const head = text.charCodeAt(start);
  if (head === QUOTE) return stringEnd(text, start);
  let at = start;
  if (head !== OPEN_BRACE && head !== OPEN_BRACKET) {
    while (at < text.length) {
      const code = text.charCodeAt(at);
      if (code === COMMA || code === CLOSE_BRACE || code === CLOSE_BRACKET || isBlank(code)) break;
      at += 1;
    }
    return at;
  }
  let depth = 0;
  for (;;) {
    const code = text.charCodeAt(at);
    if (code === QUOTE) {
      at = stringEnd(text, at);
      continue;
    }
    if (code === OPEN_BRACE || code === OPEN_BRACKET) depth += 1;
    else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
      depth -= 1;
      if (depth === 0) return at + 1;
    }
    at += 1;
  }
}

/** The value's text without blanks between its tokens; strings are kept as they are. */
function compact(value: string): string {
  if (!BLANK.test(value)) return value;
  let result = "";
  let at = 0;
  while (at < value.length) {
    const code = value.charCodeAt(at);
    if (code === QUOTE) {
      const end = stringEnd(value, at);
      result += value.slice(at, end);
      at = end;
    } else {
      if (!isBlank(code)) result += value[at];
      at += 1;
    }
  }
  return result;
}

function keyName(keyText: string): string {
  return keyText.includes("\\") ? (JSON.parse(keyText) as string) : keyText.slice(1, -1);
}

/** One key of a record as written: its name, and its text, `"key":value`, in compact form. */
export interface KeyText {
  readonly key: string;
  readonly text: string;
}

class DocumentReader {
  private at = 0;
  private started = false;
  private ended = false;
  private readonly read: KeyText[][] = [];

  constructor(
    private readonly text: string,
    private readonly wanted: (key: string) => boolean,
  ) {}

  /** The texts of record `nth`'s wanted keys, reading the records up to it that are not yet read. */
  recordAt(nth: number): KeyText[] {
    while (this.read.length <= nth && !this.ended) this.read.push(this.nextRecord());
    return this.read[nth] ?? [];
  }

  private nextRecord(): KeyText[] {
    if (!this.started) {
      this.started = true;
      this.skip(1);
      if (this.peek() === CLOSE_BRACKET) {
        this.ended = true;
        return [];
      }
    }
    const keys = this.record();
    if (this.next() === CLOSE_BRACKET) this.ended = true;
    return keys;
  }

  private record(): KeyText[] {
    const keys: KeyText[] = [];
    this.skip(1);
    if (this.peek() === CLOSE_BRACE) {
      this.at += 1;
      return keys;
    }
    for (;;) {
      this.skip(0);
      const keyEnd = stringEnd(this.text, this.at);
      const keyStart = this.at;
      this.at = keyEnd;
      this.skip(1);
      this.skip(0);
      const end = valueEnd(this.text, this.at);
      const keyText = this.text.slice(keyStart, keyEnd);
      const key = keyName(keyText);
      if (this.wanted(key))
        keys.push({ key, text: `${keyText}:${compact(this.text.slice(this.at, end))}` });
      this.at = end;
      if (this.next() === CLOSE_BRACE) return keys;
    }
  }

  /** Skips blanks, then `count` characters. */
  private skip(count: number): void {
    while (isBlank(this.text.charCodeAt(this.at))) this.at += 1;
    this.at += count;
  }

  private peek(): number {
    this.skip(0);
    return this.text.charCodeAt(this.at);
  }

  private next(): number {
    const code = this.peek();
    this.at += 1;
    return code;
  }
}

/**
 * The keys of each record of a document text, as they are written, for which `wanted` is true;
 * only for a text that JSON.parse has accepted as an array of objects. The text is read as far as
 * the records asked for, so a load asks nothing of it until a record's keys are first written.
 */
export function recordKeyTexts(
  text: string,
  wanted: (key: string) => boolean,
): (nth: number) => KeyText[] {
  const reader = new DocumentReader(text, wanted);
  return (nth) => reader.recordAt(nth);
}

/** Own keys of a plain object, written safely whatever their names (`__proto__` included). */
export function definePlainEntry(target: object, key: PropertyKey, value: unknown): void {
  Object.defineProperty(target, key, {
    value,
    enumerable: true,
    writable: true,
    configurable: true,
  });
}

/** Freezes a JSON value and everything in it, however deep (JSON values hold no cycles). */
export function deepFreeze<T>(value: T): T {
  const pending: unknown[] = [value];
  while (pending.length > 0) {
    const current = pending.pop();
    if (typeof current !== "object" || current === null || Object.isFrozen(current)) continue;
    Object.freeze(current);
    for (const key of Object.keys(current)) pending.push((current as Record<string, unknown>)[key]);
  }
  return value;
}
