import { sha3_512 } from "@noble/hashes/sha3.js";

// The collision-resistant id of the model, made here rather than by a package: the common one
// converts each digest through a decimal library, a hundred times slower than BigInt, which is
// what a paste or duplicate of thousands of items waits for.

const LETTERS = "abcdefghijklmnopqrstuvwxyz";
const encoder = new TextEncoder();

function randomLetter(): string {
  return LETTERS[Math.floor(Math.random() * 26)];
}

function randomDigits(count: number): string {
  let digits = "";
  while (digits.length < count) digits += Math.floor(Math.random() * 36).toString(36);
  return digits;
}

/** The digest of the text as one unsigned big-endian number in base 36, its first digit dropped. */
function hash(text: string): string {
  let value = 0n;
  for (const byte of sha3_512(encoder.encode(text))) value = (value << 8n) | BigInt(byte);
  return value.toString(36).slice(1);
}

function hostText(): string {
  return Object.keys(globalThis).toString();
}

let counter = Math.floor(Math.random() * 476782367);
// Made after the start rather than as the page starts (`prepareIds`): listing the page's globals
// and hashing them took some 10 ms of the start, before the window could be shown, and made at the
// first id it held the key that made that item as long.
let fingerprint: string | undefined;

/** Makes the page's fingerprint, which every id carries, if no id has made it yet. */
export function prepareIds(): void {
  fingerprint ??= hash(hostText() + randomDigits(32)).slice(0, 32);
}

/** A new item id: a lower-case letter, then 23 lower-case letters or digits. */
export function generateId(): string {
  prepareIds();
  const input = Date.now().toString(36) + randomDigits(24) + counter.toString(36) + fingerprint;
  counter += 1;
  return randomLetter() + hash(input).slice(1, 24);
}
