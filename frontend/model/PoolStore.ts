import { action, makeObservable, observable, observe, type IArrayDidChange } from "mobx";
import { Triggers } from "../shared/triggers";
import type { Recorded } from "./operations";
import { generateId } from "./ids";
import { recordKeyTexts, type KeyText } from "./documentJson";
import {
  hasOnlyItemFields,
  ITEM_FIELDS,
  Item,
  type ItemData,
  type ItemField,
  type TakenRecord,
} from "./Item";
import { ItemIndex } from "./itemIndex";
import { Progressions } from "./progression";
import type { RootStore } from "../app/RootStore";
import { checkParsedDocumentTexts, documentCheck } from "./schema";
import { validateOrThrow } from "./validation";

const FIELD_NAMES = new Set<string>(ITEM_FIELDS);
const CHECKED_RECORD = Object.freeze({ checked: true, ownRecord: true });

// A checked record's ten fields in their order, a field it lacks taking its default: the item's
// own record, beside the one read, whose other keys it keeps apart.
function ownFields(record: ItemData): ItemData {
  const given = <T>(value: T | undefined, fallback: T): T =>
    value === undefined ? fallback : value;
  return {
    id: given(record.id, ""),
    parent_id: given(record.parent_id, "root"),
    position: given(record.position, ""),
    text: given(record.text, ""),
    finished: given(record.finished, false),
    finishedAt: given(record.finishedAt, null),
    trashed: given(record.trashed, false),
    trashedAt: given(record.trashedAt, null),
    createdAt: given(record.createdAt, null),
    updatedAt: given(record.updatedAt, null),
  };
}

// Splices beyond this many removals re-index the whole list instead of item by item.
const INCREMENTAL_REMOVALS = 16;

/** The records of the document text; `texts` is empty at each place `later` names. */
export interface TakenDocument {
  readonly items: readonly Item[];
  readonly texts: string[];
  /** The places of the records taken as they stand, in pool order. */
  readonly later: readonly number[];
  /** The records taken, one for each place of `later`. */
  readonly records: readonly TakenRecord[];
}

/**
 * What the pool's last take of the document's records found, for the next take to go on from. The
 * take hands out the same lists: `items` only grows at its end, which leaves every place a save
 * reads as it was, and `texts` is written into only once its save has given it back (`lent`).
 */
interface KeptTake {
  readonly items: Item[];
  readonly texts: string[];
  readonly later: readonly number[];
  lent: boolean;
}

/** The document text of the records' texts, one for each item in pool order; leaves `texts` as
 * it was. */
export function joinDocumentTexts(texts: string[]): string {
  // The brackets join the first and last records rather than the joined text: a text made by
  // adding to a large one is kept in pieces, which the engine copies into one when it is posted.
  if (texts.length === 0) return "[]";
  const last = texts.length - 1;
  const [first, end] = [texts[0], texts[last]];
  texts[0] = "[" + first;
  texts[last] += "]";
  const text = texts.join(",");
  texts[0] = first;
  texts[last] = end;
  return text;
}

/**
 * Lets a checked record's parent reference share one string with the other children's before an
 * item takes the record (the check lets its equal dates share one already): a large document keeps
 * far fewer strings.
 */
function shareParentReference(record: Record<string, unknown>, parents: Map<string, string>): void {
  const parent = record.parent_id as string;
  const shared = parents.get(parent);
  if (shared === undefined) parents.set(parent, parent);
  else record.parent_id = shared;
}

// One item's operation, or a run of them for a change of many (a load, a document emptied).
function recordedChange(type: "add" | "remove", items: readonly Item[]): Recorded {
  return items.length === 1 ? items[0].recordedAs(type) : Item.recordedAll(type, items);
}

function notFound(id: string): Error {
  return new Error("Item with id " + id + " not found");
}

/** Every item of the open document, in one flat list; the tree exists only through the items. */
export class PoolStore {
  readonly store: RootStore;
  readonly items = observable.array<Item>([], { deep: false });
  private readonly index = new ItemIndex();
  private readonly progressions = new Progressions(this.index);
  // The last take of the records, and the items whose fields changed since: the next take redoes
  // only those, the ones taken as they stood and the ones appended, rather than going through the
  // whole pool in the commit's task (some 10 ms on 100,000 items). Any other change to the list
  // drops it.
  private kept: KeptTake | null = null;
  private readonly changedSinceTake = new Set<Item>();

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      addItem: action,
      removeItemById: action,
      removeItemByItem: action,
      trashItemById: action,
      trashItemByItem: action,
      clear: action,
      JSONToPool: action,
    });
    observe(this.items, (change) => this.listChanged(change));
  }

  addItem(data: Partial<ItemData>): Item {
    const now = new Date();
    const item = new Item(this.store, { ...data, createdAt: now, updatedAt: now });
    this.items.push(item);
    return item;
  }

  removeItemById(id: string): void {
    const item = this.getItemById(id);
    if (item === undefined) throw notFound(id);
    this.removeItemByItem(item);
  }

  removeItemByItem(item: Item): void {
    this.items.remove(item);
  }

  trashItemById(id: string): void {
    const item = this.getItemById(id);
    if (item === undefined) throw notFound(id);
    this.trashItemByItem(item);
  }

  trashItemByItem(item: Item): void {
    item.updateTrashed(true);
    item.updateParentId("trash");
  }

  getItemById(id: string): Item | undefined {
    return this.index.firstWithId(id);
  }

  /** A new list of the children of a parent, in sibling order. */
  getItemsByParentId(parentId: string): Item[] {
    return this.index.childrenOf(parentId).slice();
  }

  countItemsByParentId(parentId: string): number {
    return this.index.countChildrenOf(parentId);
  }

  /** The item's completion (see `Item.progression`), kept until something under it changes. */
  progressionOf(item: Item): number {
    return this.progressions.of(item);
  }

  clear(): void {
    this.items.clear();
  }

  /** The document text. Each item keeps its record's text until it changes, so a save after one
   * change writes one record anew and joins the rest. */
  poolToJSON(): string {
    const taken = this.takeDocumentRecords();
    taken.later.forEach((at, nth) => {
      taken.texts[at] = taken.items[at].writeTakenRecord(taken.records[nth]);
    });
    const text = joinDocumentTexts(taken.texts);
    this.giveBack(taken);
    return text;
  }

  /**
   * The document's records as the pool stands: each item's record text, except for the loaded
   * records not written yet, which are taken as they stand for `Item.writeTakenRecord` to write
   * later (right after an open, before they are all written ahead, they are most of them). Fails
   * as poolToJSON does when a record is not valid. Goes on from the last take when only fields
   * changed and items were appended since (`kept`).
   */
  takeDocumentRecords(): TakenDocument {
    const { kept } = this;
    const from = kept === null ? 0 : kept.items.length;
    // Copies of 100,000 places cost the commit's task some 6 ms: the kept lists are handed out
    // again, the items with those appended since, and the texts unless a save still reads them.
    const items = kept === null ? this.items.slice() : kept.items;
    if (kept !== null)
      for (let at = from; at < this.items.length; at += 1) items.push(this.items[at]);
    const texts: string[] = kept === null ? [] : kept.lent ? kept.texts.slice() : kept.texts;
    const later: number[] = [];
    const records: TakenRecord[] = [];
    let valid = true;
    const take = (at: number) => {
      const item = items[at];
      item.takenAt = at;
      const loaded = item.unwrittenLoadedRecord();
      if (loaded !== undefined) {
        texts[at] = "";
        later.push(at);
        records.push(loaded);
        return;
      }
      const record = item.documentRecord();
      valid &&= record.valid;
      texts[at] = record.json;
    };
    if (kept !== null) {
      const redo = [...kept.later];
      for (const item of this.changedSinceTake) {
        if (item.takenAt < from && kept.items[item.takenAt] === item) redo.push(item.takenAt);
      }
      // In pool order, as `later` lists its places.
      for (const at of new Set(redo.sort((a, b) => a - b))) take(at);
    }
    for (let at = from; at < items.length; at += 1) take(at);
    if (!valid) {
      this.kept = null;
      this.changedSinceTake.clear();
      validateOrThrow(
        documentCheck,
        items.map((item) => item.toPlain()),
      );
      return { items, texts, later, records };
    }
    this.kept = { items, texts, later, lent: true };
    this.changedSinceTake.clear();
    return { items, texts, later, records };
  }

  /** Takes back the texts of a take once its save has joined them: the next take writes into them
   * rather than into a copy. */
  giveBack({ texts }: TakenDocument): void {
    if (this.kept?.texts === texts) this.kept.lent = false;
  }

  JSONToPool(text: string): void {
    const parsed: unknown = JSON.parse(text);
    // The check fails as Encode does; the check of validateOrThrow would only repeat it. The dates
    // stay texts until an item's dates are read.
    const records = checkParsedDocumentTexts(parsed) as ItemData[];
    if (records.length === 0) {
      this.items.clear();
      return;
    }
    // Read only when a record holds keys beyond the ten: most documents hold none.
    let keyTexts: ((nth: number) => KeyText[]) | undefined;
    const extraKeyTexts = (at: number) =>
      (keyTexts ??= recordKeyTexts(text, (key) => !FIELD_NAMES.has(key)))(at);
    // A record serves its item as its fields, without a copy; each item takes its record's place
    // in the parsed list, which nothing else holds.
    const items = records as unknown as Item[];
    const parents = new Map<string, string>();
    records.forEach((record, at) => {
      shareParentReference(record, parents);
      items[at] = hasOnlyItemFields(record)
        ? new Item(this.store, record, CHECKED_RECORD)
        : new Item(this.store, ownFields(record), {
            ...CHECKED_RECORD,
            readRecord: record,
            keyTexts: () => extraKeyTexts(at),
          });
    });
    this.store.transactions.transaction(
      () => {
        this.items.replace(items);
        this.giveRepeatedIdsNewOnes();
      },
      Triggers.replacePool,
      "transaction",
    );
    this.store.transactions.clearHistory();
  }

  /**
   * A file whose records share an id is damaged: an edit of one row would land on whichever record
   * a lookup finds first. The first record keeps the id (children naming it stay under it) and each
   * later one takes a new id, so that every id names one item.
   */
  private giveRepeatedIdsNewOnes(): void {
    for (const item of this.index.laterHoldersOfRepeatedIds()) {
      let newId = generateId();
      while (this.index.itemsWithId(newId).length > 0) newId = generateId();
      console.warn("Repeated item id in the document, the later record takes a new one:", {
        id: item.peek("id"),
        newId,
        record: item.poolOrder,
      });
      item.id = newId;
    }
  }

  /** Keeps the indexes in step when an item of the pool changes a field. */
  noteItemChange(item: Item, field: ItemField, oldValue: unknown): void {
    if (this.kept !== null) this.changedSinceTake.add(item);
    this.index.itemChanged(item, field, oldValue);
    this.progressions.itemChanged(item, field, oldValue);
  }

  private listChanged(change: IArrayDidChange<Item>): void {
    const added = change.type === "splice" ? change.added : [change.newValue];
    const removed = change.type === "splice" ? change.removed : [change.oldValue];
    const appended = change.index + added.length === this.items.length;
    if (removed.length > 0 || !appended) {
      this.kept = null;
      this.changedSinceTake.clear();
    }
    if (removed.length === 0 && appended) {
      this.index.append(added);
      this.progressions.listChanged(added, []);
    } else if (added.length === 0 && removed.length <= INCREMENTAL_REMOVALS) {
      this.progressions.listChanged([], removed);
      this.index.remove(removed);
    } else {
      this.index.rebuild(this.items);
      this.progressions.reset();
    }
    const { transactions } = this.store;
    if (added.length > 0) transactions.recordOperation(recordedChange("add", added));
    if (removed.length > 0) transactions.recordOperation(recordedChange("remove", removed));
  }
}
