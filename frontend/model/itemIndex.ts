import type { Item, ItemField } from "./Item";
import { KeyedSignals } from "./keyedSignals";

// The same order as sortByPosition, reading the keys without observing each item.
function bySiblingOrder(a: Item, b: Item): number {
  const first = a.peek("position");
  const second = b.peek("position");
  return first < second ? -1 : first > second ? 1 : 0;
}

const SIGNALLED_ONE_BY_ONE = 64;
const PLACED_ONE_BY_ONE = 16;

/** A sorted copy; a stable sort leaves a list already in order as it is, so that is tried first. */
function inSiblingOrder(items: readonly Item[]): Item[] {
  for (let at = 1; at < items.length; at += 1) {
    if (bySiblingOrder(items[at - 1], items[at]) > 0) return items.slice().sort(bySiblingOrder);
  }
  return items.slice();
}

interface Bucket {
  /** Members in pool order. */
  readonly items: Item[];
  /** Members in sibling order, made when first asked for. */
  sorted: Item[] | null;
  /**
   * Members added since `sorted` was made, in pool order, to be put in their places at the next
   * read: a new item then costs no sort of all its siblings again, which on a column of 10,000
   * rows held the key that made it some 3 ms. Past `PLACED_ONE_BY_ONE` they are sorted with the
   * others, as a paste of many would cost a copy of the list each.
   */
  added: Item[];
  /**
   * Whether pool order is known to be sibling order: each member so far came at the end with a key
   * not below the last one's. A load finds this out as it adds each item, while the item it
   * compares with is still at hand; sorting later would read every member's key again.
   */
  inOrder: boolean;
}

/**
 * Items by id and children by parent, kept in step with the pool's list so that a lookup never
 * scans the pool. Pool order is kept as a rising number on each item (-1 while it is not in the
 * pool); equal keys sort by it.
 */
export class ItemIndex {
  private nextOrder = 0;
  /** The first item of each id; later ones with the same id wait in `repeated`. */
  private readonly byId = new Map<string, Item>();
  private readonly repeated = new Map<string, Item[]>();
  private readonly byParent = new Map<string, Bucket>();
  private readonly idSignals = new KeyedSignals();
  private readonly parentSignals = new KeyedSignals();

  firstWithId(id: string): Item | undefined {
    this.idSignals.reportObserved(id);
    return this.byId.get(id);
  }

  childrenOf(parentId: string): readonly Item[] {
    this.parentSignals.reportObserved(parentId);
    return this.peekChildrenOf(parentId);
  }

  /** The children of a parent in sibling order, read without being observed; not to be changed. */
  peekChildrenOf(parentId: string): readonly Item[] {
    const bucket = this.byParent.get(parentId);
    if (bucket === undefined) return [];
    if (bucket.sorted !== null && bucket.added.length > 0) {
      bucket.sorted = withPlaced(bucket.sorted, bucket.added);
      bucket.added = [];
    }
    bucket.sorted ??= bucket.inOrder ? bucket.items.slice() : inSiblingOrder(bucket.items);
    return bucket.sorted;
  }

  /** Every item of the pool with the id, in pool order, read without being observed. */
  itemsWithId(id: string): readonly Item[] {
    const first = this.byId.get(id);
    if (first === undefined) return [];
    const others = this.repeated.get(id);
    return others === undefined ? [first] : [first, ...others];
  }

  /** The items whose id an earlier item of the pool already has, in pool order. */
  laterHoldersOfRepeatedIds(): Item[] {
    const later: Item[] = [];
    for (const others of this.repeated.values()) later.push(...others);
    return later.sort((a, b) => a.poolOrder - b.poolOrder);
  }

  countChildrenOf(parentId: string): number {
    this.parentSignals.reportObserved(parentId);
    return this.byParent.get(parentId)?.items.length ?? 0;
  }

  rebuild(items: readonly Item[]): void {
    for (const bucket of this.byParent.values())
      for (const item of bucket.items) item.poolOrder = -1;
    this.byId.clear();
    this.repeated.clear();
    this.byParent.clear();
    this.nextOrder = 0;
    for (const item of items) this.insert(item, false);
    this.idSignals.reportAllChanged();
    this.parentSignals.reportAllChanged();
  }

  append(items: readonly Item[]): void {
    // A few items tell their own observers; a load's thousands tell every observer once.
    const each = items.length <= SIGNALLED_ONE_BY_ONE;
    for (const item of items) this.insert(item, each);
    if (each) return;
    this.idSignals.reportAllChanged();
    this.parentSignals.reportAllChanged();
  }

  remove(items: readonly Item[]): void {
    for (const item of items) {
      if (item.poolOrder < 0) continue;
      item.poolOrder = -1;
      const id = item.peek("id");
      this.leaveId(id, item);
      this.leaveBucket(item.peek("parent_id"), item);
      this.idSignals.reportChanged(id);
    }
  }

  /** Called by an item of the pool after one of its fields changed. */
  itemChanged(item: Item, field: ItemField, oldValue: unknown): void {
    if (item.poolOrder < 0) return;
    if (field === "id") {
      const id = item.peek("id");
      this.leaveId(oldValue as string, item);
      this.joinId(id, item);
      this.idSignals.reportChanged(oldValue as string);
      this.idSignals.reportChanged(id);
    } else if (field === "parent_id") {
      this.leaveBucket(oldValue as string, item);
      this.joinBucket(item.peek("parent_id"), item);
    } else if (field === "position") {
      const parentId = item.peek("parent_id");
      const bucket = this.byParent.get(parentId);
      if (bucket !== undefined) {
        unsort(bucket);
        bucket.inOrder = false;
      }
      this.parentSignals.reportChanged(parentId);
    }
  }

  private insert(item: Item, notify: boolean): void {
    if (item.poolOrder >= 0) return;
    item.poolOrder = this.nextOrder;
    this.nextOrder += 1;
    const id = item.peek("id");
    const parentId = item.peek("parent_id");
    if (this.byId.get(id) === undefined) this.byId.set(id, item);
    else this.joinId(id, item);
    const bucket = this.byParent.get(parentId);
    if (bucket === undefined) {
      this.byParent.set(parentId, { items: [item], sorted: null, added: [], inOrder: true });
    } else {
      const { items } = bucket;
      if (bucket.inOrder) bucket.inOrder = bySiblingOrder(items[items.length - 1], item) <= 0;
      items.push(item);
      // Sorted when first asked for, unless a sorted list is at hand for a few new members.
      if (bucket.sorted !== null) {
        if (bucket.added.length < PLACED_ONE_BY_ONE) bucket.added.push(item);
        else unsort(bucket);
      }
    }
    if (notify) {
      this.idSignals.reportChanged(id);
      this.parentSignals.reportChanged(parentId);
    }
  }

  private joinId(id: string, item: Item): void {
    const first = this.byId.get(id);
    if (first === undefined) {
      this.byId.set(id, item);
      return;
    }
    const all = [first, ...(this.repeated.get(id) ?? [])];
    all.splice(insertionPoint(all, item), 0, item);
    this.byId.set(id, all[0]);
    this.repeated.set(id, all.slice(1));
  }

  private leaveId(id: string, item: Item): void {
    const first = this.byId.get(id);
    if (first === undefined) return;
    const all = [first, ...(this.repeated.get(id) ?? [])].filter((member) => member !== item);
    if (all.length === 0) this.byId.delete(id);
    else this.byId.set(id, all[0]);
    if (all.length > 1) this.repeated.set(id, all.slice(1));
    else this.repeated.delete(id);
  }

  private joinBucket(parentId: string, item: Item): void {
    let bucket = this.byParent.get(parentId);
    if (bucket === undefined) {
      bucket = { items: [], sorted: null, added: [], inOrder: false };
      this.byParent.set(parentId, bucket);
    }
    bucket.items.splice(insertionPoint(bucket.items, item), 0, item);
    unsort(bucket);
    bucket.inOrder = false;
    this.parentSignals.reportChanged(parentId);
  }

  private leaveBucket(parentId: string, item: Item): void {
    const bucket = this.byParent.get(parentId);
    if (bucket !== undefined) {
      const at = bucket.items.indexOf(item);
      if (at >= 0) bucket.items.splice(at, 1);
      if (bucket.items.length === 0) this.byParent.delete(parentId);
      else unsort(bucket);
    }
    this.parentSignals.reportChanged(parentId);
  }
}

function unsort(bucket: Bucket): void {
  bucket.sorted = null;
  if (bucket.added.length > 0) bucket.added = [];
}

/**
 * A copy of `sorted` with each of `added`, newer members of the pool, after every member whose key
 * is not above its own; a list handed out is not changed.
 */
function withPlaced(sorted: readonly Item[], added: readonly Item[]): Item[] {
  const next = sorted.slice();
  for (const item of added) {
    let low = 0;
    let high = next.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (bySiblingOrder(next[middle], item) <= 0) low = middle + 1;
      else high = middle;
    }
    next.splice(low, 0, item);
  }
  return next;
}

/** Where an item goes in a list kept in pool order. */
function insertionPoint(list: readonly Item[], item: Item): number {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (list[middle].poolOrder < item.poolOrder) low = middle + 1;
    else high = middle;
  }
  return low;
}
