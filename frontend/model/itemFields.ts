// The item's record: its ten fields, the keys a loaded record carries beyond them, and how an item
// is made from a record.
import { deepFreeze, type KeyText } from "./documentJson";
import type { DateField } from "./schema";

export const ITEM_FIELDS = [
  "id",
  "parent_id",
  "position",
  "text",
  "finished",
  "finishedAt",
  "trashed",
  "trashedAt",
  "createdAt",
  "updatedAt",
] as const;

export type ItemField = (typeof ITEM_FIELDS)[number];

export interface ItemFields {
  id: string;
  parent_id: string;
  position: string;
  text: string;
  finished: boolean;
  finishedAt: Date | null;
  trashed: boolean;
  trashedAt: Date | null;
  createdAt: Date | null;
  updatedAt: Date | null;
}

/** The fields as an item keeps them: a loaded record's dates may still be the texts it was checked with. */
export type StoredFields = Omit<ItemFields, DateField> & { [F in DateField]: Date | string | null };

/** A loaded record as a save took it, to be written as it stood (`Item.writeTakenRecord`). */
export type TakenRecord = Readonly<StoredFields>;

/** The plain record of an item: the ten fields in order, then any keys a loaded record carried. */
export type ItemData = ItemFields & { [extraKey: string]: unknown };

/** A key a loaded record carried beyond the ten: its name, its value, and its text as read. */
export interface ExtraEntry {
  readonly key: string;
  readonly value: unknown;
  /** `"key":value`, written back as it stands. */
  readonly text: string;
}

export type ExtraEntries = readonly ExtraEntry[];

/**
 * Where a plain record keeps its item's extra keys with their texts, so that an item made again
 * from it (undo of a removal) writes the same bytes.
 */
export const EXTRA_ENTRIES = Symbol("extraEntries");

export const FIELD_NAMES = new Set<string>(ITEM_FIELDS);

export function defaultFields(): ItemFields {
  return {
    id: "",
    parent_id: "root",
    position: "",
    text: "",
    finished: false,
    finishedAt: null,
    trashed: false,
    trashedAt: null,
    createdAt: null,
    updatedAt: null,
  };
}
export const NO_EXTRAS: ExtraEntries = Object.freeze([]);

export interface ItemOptions {
  /**
   * The texts, as the document wrote them, of the keys beyond the ten; without it they are written
   * as JSON.stringify gives them.
   */
  keyTexts?: () => readonly KeyText[];
  /** The data has passed the document check as it stands; its dates may still be their texts. */
  checked?: boolean;
  /**
   * The data is a record of the ten fields in their order and nothing else, which nothing else
   * holds, so it serves as the fields without being looked over again: a load builds one item per
   * record. The item freezes it if it may hand it out as it is.
   */
  ownRecord?: boolean;
  /**
   * With `ownRecord`: the record as the document held it, with keys beyond the ten, which the item
   * keeps apart and reads only when they are first needed.
   */
  readRecord?: Readonly<Record<string, unknown>>;
}

/** Whether the record holds the ten fields in their order and nothing else, as documents do. */
export function hasOnlyItemFields(record: object): boolean {
  let at = 0;
  for (const key in record) {
    if (key !== ITEM_FIELDS[at]) return false;
    at += 1;
  }
  return at === ITEM_FIELDS.length;
}

export function extraEntries(
  source: Record<string | symbol, unknown>,
  extraKeys: readonly string[],
  keyTexts: (() => readonly KeyText[]) | undefined,
): ExtraEntries {
  const carried = source[EXTRA_ENTRIES] as ExtraEntries | undefined;
  if (carried !== undefined) return carried;
  if (extraKeys.length === 0) return NO_EXTRAS;
  const written =
    keyTexts?.() ??
    extraKeys.map((key) => ({
      key,
      text: `${JSON.stringify(key)}:${JSON.stringify(source[key])}`,
    }));
  return Object.freeze(
    written.map(({ key, text }) => Object.freeze({ key, value: deepFreeze(source[key]), text })),
  );
}
