// The operations that add or remove an item, as a transaction records them.
import { definePlainEntry } from "./documentJson";
import { withDates } from "./itemDates";
import {
  EXTRA_ENTRIES,
  type ExtraEntries,
  type ItemData,
  type ItemFields,
  type StoredFields,
} from "./itemFields";
import type { Operation } from "./operations";

export function plainRecordOf(fields: ItemFields, extras: ExtraEntries): ItemData {
  if (extras.length === 0) return fields as ItemData;
  const plain = { ...fields };
  for (const { key, value } of extras) definePlainEntry(plain, key, value);
  definePlainEntry(plain, EXTRA_ENTRIES, extras);
  return Object.freeze(plain) as ItemData;
}

// The addition or removal of an item, holding its frozen record as its own copy.
export function recordedRecord(type: "add" | "remove", itemData: ItemData): Operation {
  return Object.freeze({ type, itemId: itemData.id, itemData });
}

/**
 * The addition or removal of an item whose record still holds its date texts: the record, with
 * its dates, is made when it is read, so that a load makes no dates for the items nobody reads.
 */
export class RecordedWithDateTexts {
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
