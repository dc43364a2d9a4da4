import { action, comparer, computed, createAtom, type IAtom, type IComputedValue } from "mobx";
import { OperationRun, type Operation } from "./operations";
import type { RootStore } from "../app/RootStore";
import { holdsDateTexts, withDates } from "./itemDates";
import {
  defaultFields,
  EXTRA_ENTRIES,
  extraEntries,
  FIELD_NAMES,
  hasOnlyItemFields,
  NO_EXTRAS,
  type ExtraEntries,
  type ItemField,
  type ItemData,
  type ItemFields,
  type ItemOptions,
  type StoredFields,
  type TakenRecord,
} from "./itemFields";
import { plainRecordOf, recordedRecord, RecordedWithDateTexts } from "./itemRecorded";
import { recordText, validRecordText, writesAsItStands } from "./itemRecordText";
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

export {
  EXTRA_ENTRIES,
  hasOnlyItemFields,
  ITEM_FIELDS,
  type ExtraEntries,
  type ExtraEntry,
  type ItemData,
  type ItemField,
  type ItemFields,
  type ItemOptions,
  type TakenRecord,
} from "./itemFields";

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
  /** Place in the pool's list at the pool's last take of the document's records. */
  takenAt = -1;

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
        json: valid ? this.writeValidRecord(plain) : recordText(this.plainRecord(), this.extras),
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

  /**
   * Every cache the item keeps, and what ends it: the record's text (`record`) and the plain record
   * with extra keys (`plain`) end with a change of a field; the checked fields stay behind, so
   * changed fields count as unchecked; the dates made from texts stand for the checked fields
   * (`datedFields`); the extra keys (`pendingExtras`) never change; the signal and the derived
   * values live while something observes them.
   */
  private replaceFields(next: StoredFields): void {
    this.fields = next;
    this.signal?.reportChanged();
    this.record = undefined;
    this.plain = undefined;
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
    this.replaceFields(Object.freeze({ ...fields, [field]: value }));
    this.store.pool.noteItemChange(this, field, oldValue);
    this.store.transactions.recordOperation({
      type: "update",
      itemId: this.fields.id,
      property: field,
      oldValue,
      newValue: value,
    });
  }

  // Where the item writes a checked record's text; tests count the records written through it.
  private writeValidRecord(plain: StoredFields): string {
    return validRecordText(plain, this.extras) ?? recordText(this.plainRecord(), this.extras);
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
