import type { Item, ItemField } from "./Item";
import { KeyedSignals } from "./keyedSignals";
import { sortByPosition } from "./positions";

interface Bucket {
  /** Members in pool order. */
  readonly items: Item[];
  /** Members in sibling order, made when first asked for. */
  sorted: Item[] | null;
}

/**
 * Items by id and children by parent, kept in step with the pool's list so that a lookup never
 * scans the pool. Pool order is kept as a sequence number per item; equal keys sort by it.
 */
export class ItemIndex {
  private readonly order = new Map<Item, number>();
  private nextOrder = 0;
  private readonly byId = new Map<string, Item[]>();
  private readonly byParent = new Map<string, Bucket>();
  private readonly idSignals = new KeyedSignals();
  private readonly parentSignals = new KeyedSignals();

  firstWithId(id: string): Item | undefined {
    this.idSignals.reportObserved(id);
    return this.byId.get(id)?.[0];
  }

  childrenOf(parentId: string): readonly Item[] {
    this.parentSignals.reportObserved(parentId);
    const bucket = this.byParent.get(parentId);
    if (bucket === undefined) return [];
    bucket.sorted ??= sortByPosition(bucket.items.slice());
    return bucket.sorted;
  }

  countChildrenOf(parentId: string): number {
    this.parentSignals.reportObserved(parentId);
    return this.byParent.get(parentId)?.items.length ?? 0;
  }

  rebuild(items: readonly Item[]): void {
    this.order.clear();
    this.byId.clear();
    this.byParent.clear();
    this.nextOrder = 0;
    for (const item of items) this.insert(item, false);
    this.idSignals.reportAllChanged();
    this.parentSignals.reportAllChanged();
  }

  append(items: readonly Item[]): void {
    for (const item of items) this.insert(item, true);
  }

  remove(items: readonly Item[]): void {
    for (const item of items) {
      if (!this.order.has(item)) continue;
      this.order.delete(item);
      this.leave(this.byId, item.id, item);
      this.leaveBucket(item.parent_id, item);
      this.idSignals.reportChanged(item.id);
    }
  }

  /** Called by an item of the pool after one of its fields changed. */
  itemChanged(item: Item, field: ItemField, oldValue: unknown): void {
    if (!this.order.has(item)) return;
    if (field === "id") {
      this.leave(this.byId, oldValue as string, item);
      this.join(this.byId, item.id, item);
      this.idSignals.reportChanged(oldValue as string);
      this.idSignals.reportChanged(item.id);
    } else if (field === "parent_id") {
      this.leaveBucket(oldValue as string, item);
      this.joinBucket(item.parent_id, item);
    } else if (field === "position") {
      const bucket = this.byParent.get(item.parent_id);
      if (bucket !== undefined) bucket.sorted = null;
      this.parentSignals.reportChanged(item.parent_id);
    }
  }

  private insert(item: Item, notify: boolean): void {
    if (this.order.has(item)) return;
    this.order.set(item, this.nextOrder);
    this.nextOrder += 1;
    this.join(this.byId, item.id, item);
    const parentId = item.parent_id;
    let bucket = this.byParent.get(parentId);
    if (bucket === undefined) {
      bucket = { items: [], sorted: null };
      this.byParent.set(parentId, bucket);
    }
    bucket.items.push(item);
    bucket.sorted = null;
    if (notify) {
      this.idSignals.reportChanged(item.id);
      this.parentSignals.reportChanged(parentId);
    }
  }

  private join(map: Map<string, Item[]>, key: string, item: Item): void {
    const list = map.get(key);
    if (list === undefined) map.set(key, [item]);
    else list.splice(this.insertionPoint(list, item), 0, item);
  }

  private leave(map: Map<string, Item[]>, key: string, item: Item): void {
    const list = map.get(key);
    if (list === undefined) return;
    const at = list.indexOf(item);
    if (at >= 0) list.splice(at, 1);
    if (list.length === 0) map.delete(key);
  }

  private joinBucket(parentId: string, item: Item): void {
    let bucket = this.byParent.get(parentId);
    if (bucket === undefined) {
      bucket = { items: [], sorted: null };
      this.byParent.set(parentId, bucket);
    }
    bucket.items.splice(this.insertionPoint(bucket.items, item), 0, item);
    bucket.sorted = null;
    this.parentSignals.reportChanged(parentId);
  }

  private leaveBucket(parentId: string, item: Item): void {
    const bucket = this.byParent.get(parentId);
    if (bucket !== undefined) {
      const at = bucket.items.indexOf(item);
      if (at >= 0) bucket.items.splice(at, 1);
      if (bucket.items.length === 0) this.byParent.delete(parentId);
      else bucket.sorted = null;
    }
    this.parentSignals.reportChanged(parentId);
  }

  /** Where an item goes in a list kept in pool order (binary search on the sequence numbers). */
  private insertionPoint(list: readonly Item[], item: Item): number {
    const wanted = this.order.get(item) as number;
    let low = 0;
    let high = list.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if ((this.order.get(list[middle]) as number) < wanted) low = middle + 1;
      else high = middle;
    }
    return low;
  }
}
