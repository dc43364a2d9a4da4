import { action, comparer, computed, createAtom, type IAtom, type IComputedValue } from "mobx";
import { OperationRun, type Operation } from "./operations";
import { deepFreeze, definePlainEntry, type KeyText } from "./documentJson";
import { formatIsoDateTime, parseIsoDateTime, writtenIsoDateTime } from "./isoDate";
import type { RootStore } from "../app/RootStore";
import {
  type DateField,
  finishedCheck,
  itemDataCheck,
  parentReferenceCheck,
  positionCheck,
  textCheck,
  trashedCheck,
} from "./schema";
import { validateOrThrow } from "./validation";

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
type StoredFields = Omit<ItemFields, DateField> & { [F in DateField]: Date | string | null };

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

const FIELD_NAMES = new Set<string>(ITEM_FIELDS);

function defaultFields(): ItemFields {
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
const NO_EXTRAS: ExtraEntries = Object.freeze([]);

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

function extraEntries(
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

function writeDate(date: Date | string | null | undefined): string {
  if (date === null) return "null";
  return `"${typeof date === "string" ? writtenIsoDateTime(date) : formatIsoDateTime(date as Date)}"`;
}

/** Whether a valid record holds every field, so that its text is written from it alone. */
function writesAsItStands(plain: StoredFields): boolean {
  return (
    plain.text !== undefined &&
    plain.finished !== undefined &&
    plain.trashed !== undefined &&
    plain.finishedAt !== undefined &&
    plain.trashedAt !== undefined &&
    plain.createdAt !== undefined &&
    plain.updatedAt !== undefined
  );
}

function holdsDateTexts(fields: StoredFields): boolean {
  return (
    typeof fields.finishedAt === "string" ||
    typeof fields.trashedAt === "string" ||
    typeof fields.createdAt === "string" ||
    typeof fields.updatedAt === "string"
  );
}

function dateOf(value: Date | string | null): Date | null {
  return typeof value === "string" ? parseIsoDateTime(value) : value;
}

/** Checked fields with their date texts made into dates, in a record of their own. */
function withDates(fields: StoredFields): ItemFields {
  return Object.freeze({
    ...fields,
    finishedAt: dateOf(fields.finishedAt),
    trashedAt: dateOf(fields.trashedAt),
    createdAt: dateOf(fields.createdAt),
    updatedAt: dateOf(fields.updatedAt),
  });
}

function plainRecordOf(fields: ItemFields, extras: ExtraEntries): ItemData {
  if (extras.length === 0) return fields as ItemData;
  const plain = { ...fields };
  for (const { key, value } of extras) definePlainEntry(plain, key, value);
  definePlainEntry(plain, EXTRA_ENTRIES, extras);
  return Object.freeze(plain) as ItemData;
}

// The addition or removal of an item, holding its frozen record as its own copy.
function recordedRecord(type: "add" | "remove", itemData: ItemData): Operation {
  return Object.freeze({ type, itemId: itemData.id, itemData });
}

/**
 * The addition or removal of an item whose record still holds its date texts: the record, with
 * its dates, is made when it is read, so that a load makes no dates for the items nobody reads.
 */
class RecordedWithDateTexts {
  constructor(
    readonly type: "add" | "remove",
    private readonly fields: StoredFields,
    private readonly extras: ExtraEntries,
  ) {
    Object.freeze(this);
  }

  get itemId(): string {
    return this.fields.id;
  }

  get itemData(): ItemData {
    return plainRecordOf(withDates(this.fields), this.extras);
  }
}

interface DerivedValues {
  children?: IComputedValue<Item[]>;
  hasChildren?: IComputedValue<boolean>;
  progression?: IComputedValue<number>;
}

export interface DocumentRecord {
  readonly json: string;
  readonly valid: boolean;
}

/**
 * One outline entry. Its fields sit behind accessors, so that every assignment, a command's direct
 * one included, is reported as it happens. One signal per item stands for all ten fields, made only
 * while something observes the item: a document holds many items, and an observable value per
 * field costs more than loading the document itself.
 */
export class Item {
  readonly store: RootStore;
  // The ten fields in order, never changed where they stand: a change replaces the object, so that
  // it can serve as the item's plain record, which the operations of a load or a paste hold as
  // their own copy, and it is frozen before it is handed out. A loaded record's dates stay texts
  // until they are needed (`datedFields`).
  private fields: StoredFields;
  private signal?: IAtom;
  // Unknown keys of a loaded record live apart from the object, so no name can replace a member.
  // Their texts are read from the document when first needed: a load reads none of them.
  private extrasValue: ExtraEntries = NO_EXTRAS;
  private pendingExtras?: () => ExtraEntries;
  // Made for the items a view shows, in one object: most items of a large document are never shown.
  private derived?: DerivedValues;
  private record?: DocumentRecord;
  // The fields as they were when the document check passed them; a change replaces the fields.
  private checkedFields?: StoredFields;
  // With extra keys, the plain record is an object of its own, kept until a change.
  private plain?: ItemData;
  /** Place in the pool's list, kept by the pool's index for the order of equal keys. */
  poolOrder = -1;

  constructor(store: RootStore, data: Partial<ItemData> = {}, options: ItemOptions = {}) {
    this.store = store;
    const source = data as Record<string, unknown>;
    if (options.ownRecord === true) {
      const record = data as StoredFields;
      this.fields = record;
      if (options.checked === true) this.checkedFields = record;
      const read = options.readRecord;
      if (read !== undefined) {
        const { keyTexts } = options;
        this.pendingExtras = () =>
          extraEntries(
            read,
            Object.keys(read).filter((key) => !FIELD_NAMES.has(key)),
            keyTexts,
          );
      }
      // A checked record that still holds date texts is only read by this item: the first date
      // needed puts a frozen copy with its dates in its place. Freezing every record of a large load
      // costs the engine a third of the document's parse.
      if (!this.keepsDateTexts()) Object.freeze(record);
      return;
    }
    if (hasOnlyItemFields(source)) {
      const record = data as StoredFields;
      this.fields = Object.isFrozen(record) ? record : Object.freeze({ ...record });
      if (options.checked === true) this.checkedFields = this.fields;
      return;
    }
    const fields = defaultFields() as unknown as Record<string, unknown>;
    const extraKeys: string[] = [];
    for (const key of Object.keys(source)) {
      if (FIELD_NAMES.has(key)) fields[key] = source[key];
      else extraKeys.push(key);
    }
    this.fields = Object.freeze(fields) as unknown as StoredFields;
    if (options.checked === true) this.checkedFields = this.fields;
    if (extraKeys.length === 0 && !(EXTRA_ENTRIES in source)) return;
    const { keyTexts } = options;
    this.pendingExtras = () => extraEntries(source, extraKeys, keyTexts);
  }

  private get extras(): ExtraEntries {
    if (this.pendingExtras !== undefined) {
      this.extrasValue = this.pendingExtras();
      this.pendingExtras = undefined;
    }
    return this.extrasValue;
  }

  get id(): string {
    return this.read("id");
  }
  set id(value: string) {
    this.write("id", value);
  }
  get parent_id(): string {
    return this.read("parent_id");
  }
  set parent_id(value: string) {
    this.write("parent_id", value);
  }
  get position(): string {
    return this.read("position");
  }
  set position(value: string) {
    this.write("position", value);
  }
  get text(): string {
    return this.read("text");
  }
  set text(value: string) {
    this.write("text", value);
  }
  get finished(): boolean {
    return this.read("finished");
  }
  set finished(value: boolean) {
    this.write("finished", value);
  }
  get finishedAt(): Date | null {
    return this.readDate("finishedAt");
  }
  set finishedAt(value: Date | null) {
    this.write("finishedAt", value);
  }
  get trashed(): boolean {
    return this.read("trashed");
  }
  set trashed(value: boolean) {
    this.write("trashed", value);
  }
  get trashedAt(): Date | null {
    return this.readDate("trashedAt");
  }
  set trashedAt(value: Date | null) {
    this.write("trashedAt", value);
  }
  get createdAt(): Date | null {
    return this.readDate("createdAt");
  }
  set createdAt(value: Date | null) {
    this.write("createdAt", value);
  }
  get updatedAt(): Date | null {
    return this.readDate("updatedAt");
  }
  set updatedAt(value: Date | null) {
    this.write("updatedAt", value);
  }

  get hasChildren(): boolean {
    const derived = (this.derived ??= {});
    derived.hasChildren ??= computed(() => this.store.pool.countItemsByParentId(this.id) > 0);
    return derived.hasChildren.get();
  }

  get children(): Item[] {
    const derived = (this.derived ??= {});
    derived.children ??= computed(() => this.store.pool.getItemsByParentId(this.id), {
      equals: comparer.shallow,
    });
    return derived.children.get();
  }

  /** A task's own flag; a folder's mean of its children's progression (kept by the pool). */
  get progression(): number {
    // A derived value of its own only so that views re-render when the number itself changes.
    const derived = (this.derived ??= {});
    derived.progression ??= computed(() => this.store.pool.progressionOf(this));
    return derived.progression.get();
  }

  /** The extra keys a loaded record carried, in their order. */
  get extraEntries(): ExtraEntries {
    return this.extras;
  }

  toPlain(): ItemData {
    this.reportObserved();
    return { ...this.plainRecord() };
  }

  /** The item's record as document text, and whether it passes the item schema; kept until a change. */
  documentRecord(): DocumentRecord {
    if (this.record === undefined) {
      // Checked fields are written as they stand, a loaded record's date texts without dates.
      const checked = this.fields === this.checkedFields;
      const plain = checked ? this.fields : this.plainRecord();
      const valid = checked || itemDataCheck.Check(plain);
      this.record = {
        json: valid ? this.writeValidRecord(plain) : this.writeRecord(this.plainRecord()),
        valid,
      };
    }
    return this.record;
  }

  /**
   * The loaded record, checked and not written yet, as it stands; undefined where the item has its
   * record's text or must write it now. Such a record is never changed where it stands (a change or
   * the first date read puts another in its place), so a save can take it now and write it later.
   */
  unwrittenLoadedRecord(): TakenRecord | undefined {
    const { fields } = this;
    return this.record === undefined && fields === this.checkedFields && writesAsItStands(fields)
      ? fields
      : undefined;
  }

  /** The text of a record `unwrittenLoadedRecord` gave, as `documentRecord` wrote it then. */
  writeTakenRecord(taken: TakenRecord): string {
    return taken === this.fields ? this.documentRecord().json : this.writeValidRecord(taken);
  }

  updateParentId(parentId: string): void {
    this.parent_id = validateOrThrow(parentReferenceCheck, parentId);
    this.updatedAt = new Date();
  }

  updatePosition(position: string): void {
    this.position = validateOrThrow(positionCheck, position);
    this.updatedAt = new Date();
  }

  updateText(text: string): void {
    this.text = validateOrThrow(textCheck, text);
    this.updatedAt = new Date();
  }

  updateFinished(finished: boolean): void {
    this.finished = validateOrThrow(finishedCheck, finished);
    const now = new Date();
    this.finishedAt = finished ? now : null;
    this.updatedAt = now;
  }

  toggleFinished(): void {
    this.updateFinished(!this.finished);
  }

  updateTrashed(trashed: boolean): void {
    this.trashed = validateOrThrow(trashedCheck, trashed);
    const now = new Date();
    this.trashedAt = trashed ? now : null;
    this.updatedAt = now;
  }

  /** Puts back a recorded value as it is: no validation, no timestamp. */
  updateField(field: ItemField, value: unknown): void {
    this.write(field, value);
  }

  /** The plain record, frozen, read without being observed. */
  plainRecord(): ItemData {
    const fields = this.datedFields();
    if (this.extras.length === 0) return fields as ItemData;
    this.plain ??= plainRecordOf(fields, this.extras);
    return this.plain;
  }

  /** The item's addition to the pool or removal from it, as the transaction records it. */
  recordedAs(type: "add" | "remove"): Operation {
    if (this.keepsDateTexts()) return new RecordedWithDateTexts(type, this.fields, this.extras);
    return recordedRecord(type, this.plainRecord());
  }

  /**
   * The additions or removals of many items, each spelt out as `recordedAs` makes it when the run
   * is read. The run keeps each item's record as it is now, so later changes do not reach it.
   */
  static recordedAll(type: "add" | "remove", items: readonly Item[]): OperationRun {
    const records = new Array<StoredFields | ItemData>(items.length);
    // Set for the records that still hold their date texts, with the items of those that may have
    // extra keys: an item's extra keys never change, and are read from the document only when the
    // run is spelt out.
    const withTexts = new Uint8Array(items.length);
    let extrasOf: Item[] | undefined;
    items.forEach((item, at) => {
      if (item.keepsDateTexts()) {
        records[at] = item.fields;
        withTexts[at] = 1;
        if (item.pendingExtras !== undefined || item.extrasValue.length > 0)
          (extrasOf ??= [])[at] = item;
      } else records[at] = item.plainRecord();
    });
    return new OperationRun(items.length, (at) =>
      withTexts[at] === 1
        ? new RecordedWithDateTexts(
            type,
            records[at] as StoredFields,
            extrasOf?.[at]?.extras ?? NO_EXTRAS,
          )
        : recordedRecord(type, records[at] as ItemData),
    );
  }

  /** A field's value, read without being observed (the pool's indexes keep their own signals). */
  peek<F extends Exclude<ItemField, DateField>>(field: F): StoredFields[F] {
    return this.fields[field];
  }

  // A loaded record keeps its checked date texts until a date is needed.
  private keepsDateTexts(): boolean {
    return this.fields === this.checkedFields && holdsDateTexts(this.fields);
  }

  // The dates are made once, into a record that stands for the checked one.
  private datedFields(): ItemFields {
    if (!this.keepsDateTexts()) return this.fields as ItemFields;
    const dated = withDates(this.fields);
    this.fields = dated;
    this.checkedFields = dated;
    return dated;
  }

  private reportObserved(): void {
    let signal = this.signal;
    if (signal === undefined) {
      const created = createAtom("Item", undefined, () => {
        if (this.signal === created) this.signal = undefined;
      });
      signal = created;
      this.signal = created;
    }
    if (!signal.reportObserved() && !signal.isBeingObserved) this.signal = undefined;
  }

  private read<F extends Exclude<ItemField, DateField>>(field: F): StoredFields[F] {
    this.reportObserved();
    return this.fields[field];
  }

  private readDate(field: DateField): Date | null {
    this.reportObserved();
    return this.datedFields()[field];
  }

  private write(field: ItemField, value: unknown): void {
    if (!FIELD_NAMES.has(field)) throw new Error(`Unknown item field: ${String(field)}`);
    const fields = this.datedFields();
    const oldValue = fields[field];
    if (Object.is(oldValue, value)) return;
    this.fields = Object.freeze({ ...fields, [field]: value });
    this.signal?.reportChanged();
    this.record = undefined;
    this.plain = undefined;
    this.store.pool.noteItemChange(this, field, oldValue);
    this.store.transactions.recordOperation({
      type: "update",
      itemId: this.fields.id,
      property: field,
      oldValue,
      newValue: value,
    });
  }

  // A record that passed the schema needs no escaping in its ids, and its dates are valid; the text
  // is the one JSON.stringify gives, made with fewer calls.
  private writeValidRecord(plain: StoredFields): string {
    if (!writesAsItStands(plain)) return this.writeRecord(this.plainRecord());
    const { text, finished, trashed, finishedAt, trashedAt, createdAt, updatedAt } = plain;
    return (
      `{"id":"${plain.id}","parent_id":"${plain.parent_id}","position":${JSON.stringify(plain.position)}` +
      `,"text":${JSON.stringify(text)},"finished":${finished},"finishedAt":${writeDate(finishedAt)}` +
      `,"trashed":${trashed},"trashedAt":${writeDate(trashedAt)}` +
      `,"createdAt":${writeDate(createdAt)},"updatedAt":${writeDate(updatedAt)}` +
      `${this.extraText()}}`
    );
  }

  private writeRecord(plain: ItemData): string {
    const fields: Record<string, unknown> = {};
    for (const field of ITEM_FIELDS) fields[field] = plain[field];
    const own = JSON.stringify(fields);
    return this.extras.length === 0 ? own : `${own.slice(0, -1)}${this.extraText()}}`;
  }

  private extraText(): string {
    let text = "";
    for (const entry of this.extras) text += "," + entry.text;
    return text;
  }
}

for (const name of [
  "updateParentId",
  "updatePosition",
  "updateText",
  "updateFinished",
  "toggleFinished",
  "updateTrashed",
  "updateField",
] as const) {
  Object.defineProperty(Item.prototype, name, {
    value: action(name, Item.prototype[name]),
    writable: true,
    configurable: true,
  });
}
