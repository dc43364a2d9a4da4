import { generateKeyBetween, generateNKeysBetween } from "fractional-indexing";

// Position keys: base-62 fractional order keys, compared as plain texts.

export const ORDER_KEY_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

const SMALLEST_INTEGER = "A" + "0".repeat(26);

export function orderKeyIntegerLength(head: string | undefined): number {
  const code = head === undefined || head.length === 0 ? -1 : head.charCodeAt(0);
  if (code >= 97 && code <= 122) return code - 97 + 2;
  if (code >= 65 && code <= 90) return 90 - code + 2;
  throw new Error("invalid order key head: " + (head ?? ""));
}

export function orderKeyIntegerPart(key: string): string {
  const length = orderKeyIntegerLength(key[0]);
  if (length > key.length) throw new Error("invalid order key: " + key);
  return key.slice(0, length);
}

export function validateOrderKey(key: string): void {
  if (key === SMALLEST_INTEGER) throw new Error("invalid order key: " + key);
  const integer = orderKeyIntegerPart(key);
  if (key.length > integer.length && key.endsWith("0")) {
    throw new Error("invalid order key: " + key);
  }
}

// The library swaps inverted bounds and words its failures differently; these checks come first so
// that callers always see the failures of the key rules.
function checkBounds(a: string | null, b: string | null): void {
  if (a !== null) validateOrderKey(a);
  if (b !== null) validateOrderKey(b);
  if (a !== null && b !== null && a >= b) throw new Error(a + " >= " + b);
}

export function orderKeyBetween(a: string | null, b: string | null): string {
  checkBounds(a, b);
  return generateKeyBetween(a, b, ORDER_KEY_DIGITS);
}

export function orderKeysBetween(a: string | null, b: string | null, n: number): string[] {
  if (n === 0) return [];
  checkBounds(a, b);
  return generateNKeysBetween(a, b, n, ORDER_KEY_DIGITS);
}

export function generatePositions(n: number): string[] {
  return orderKeysBetween(null, null, n);
}

export function generatePositionsAfter(key: string, n: number): string[] {
  return orderKeysBetween(key, null, n);
}

export function generatePositionsBefore(key: string, n: number): string[] {
  return orderKeysBetween(null, key, n);
}

export function generatePositionsBetween(lower: string, upper: string, n: number): string[] {
  return orderKeysBetween(lower, upper, n);
}

export interface Positioned {
  readonly position: string;
}

/** Code-unit order, never the locale's. */
export function compareByPosition(a: Positioned, b: Positioned): -1 | 0 | 1 {
  if (a.position < b.position) return -1;
  if (a.position > b.position) return 1;
  return 0;
}

/** Sorts in place; Array.prototype.sort is stable, so equal keys keep their order. */
export function sortByPosition<T extends Positioned>(items: T[]): T[] {
  return items.sort(compareByPosition);
}
