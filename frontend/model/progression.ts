import type { Item, ItemField } from "./Item";
import type { ItemIndex } from "./itemIndex";
import { KeyedSignals } from "./keyedSignals";

/** One item of the walk: its children, how many of them are summed, and their sum so far. */
interface Frame {
  readonly item: Item;
  readonly children: readonly Item[];
  next: number;
  sum: number;
}

function ownValue(item: Item): number {
  return item.peek("finished") ? 1 : 0;
}

/**
 * The completion of every item of the pool. A value is worked out when first asked for, walking
 * the subtree with a stack of its own (an outline may be far deeper than the call stack), and kept
 * until something under the item changes; one observable signal per item tells the views.
 *
 * Kept values hold one rule: an item without a kept value has none kept above it either. So a
 * change clears the values from the changed item upward and stops at the first item already
 * cleared, and a walk reuses every value it finds.
 */
export class Progressions {
  private readonly index: ItemIndex;
  private readonly values = new KeptValues();
  private readonly signals = new KeyedSignals<Item>();

  constructor(index: ItemIndex) {
    this.index = index;
  }

  of(item: Item): number {
    this.signals.reportObserved(item);
    return this.values.get(item) ?? this.walk(item);
  }

  /** After items joined or left the pool; removed items still hold their place in it. */
  listChanged(added: readonly Item[], removed: readonly Item[]): void {
    // Nothing kept, nothing to clear: a load into an empty pool adds every item at once.
    if (this.values.isEmpty()) return;
    for (const item of removed) {
      this.forget(item);
      this.clearAbove(item.peek("parent_id"));
    }
    for (const item of added) this.clearAbove(item.peek("parent_id"));
  }

  /** After the pool's list was replaced as a whole. */
  reset(): void {
    this.values.clear();
    this.signals.reportAllChanged();
  }

  /** After a field of an item of the pool changed (the index already knows). */
  itemChanged(item: Item, field: ItemField, oldValue: unknown): void {
    if (field === "finished" || field === "id") this.clearFrom(item);
    else if (field === "parent_id") {
      this.clearAbove(oldValue as string);
      this.clearAbove(item.peek("parent_id"));
    } else if (field === "position") {
      // The children are summed in sibling order, and the sum's rounding follows the order.
      this.clearAbove(item.peek("parent_id"));
    }
  }

  private forget(item: Item): void {
    if (this.values.delete(item)) this.signals.reportChanged(item);
  }

  private clearFrom(item: Item): void {
    if (!this.values.delete(item)) return;
    this.signals.reportChanged(item);
    this.clearAbove(item.peek("parent_id"));
  }

  /** Clears the items with the id and everything above them; a repeated id has several. */
  private clearAbove(parentId: string): void {
    const pending = [parentId];
    while (pending.length > 0) {
      for (const holder of this.index.itemsWithId(pending.pop() as string)) {
        if (!this.values.delete(holder)) continue;
        this.signals.reportChanged(holder);
        pending.push(holder.peek("parent_id"));
      }
    }
  }

  private keep(item: Item, value: number): void {
    this.values.set(item, value);
  }

  /**
   * Post-order walk from `root`. An item already on the walk (a loop, which only repeated ids or a
   * damaged file make) counts by its own flag, so the walk ends; values kept inside such a loop
   * depend on where the walk entered it, and clear again once the loop is broken.
   */
  private walk(root: Item): number {
    const onWalk = new Set<Item>([root]);
    const stack: Frame[] = [
      { item: root, children: this.index.peekChildrenOf(root.peek("id")), next: 0, sum: 0 },
    ];
    for (;;) {
      const frame = stack[stack.length - 1];
      if (frame.next < frame.children.length) {
        const child = frame.children[frame.next];
        frame.next += 1;
        const known = onWalk.has(child) ? ownValue(child) : this.values.get(child);
        if (known !== undefined) {
          frame.sum += known;
          continue;
        }
        const children = this.index.peekChildrenOf(child.peek("id"));
        if (children.length === 0) {
          const value = ownValue(child);
          this.keep(child, value);
          frame.sum += value;
          continue;
        }
        onWalk.add(child);
        stack.push({ item: child, children, next: 0, sum: 0 });
        continue;
      }
      stack.pop();
      onWalk.delete(frame.item);
      const value =
        frame.children.length === 0 ? ownValue(frame.item) : frame.sum / frame.children.length;
      this.keep(frame.item, value);
      if (stack.length === 0) return value;
      stack[stack.length - 1].sum += value;
    }
  }
}

/**
 * Kept values by the items' places in the pool (`poolOrder`): a walk keeps one for every item
 * under a folder, and a map entry per item of a large outline costs more than the walk itself.
 * Not a number marks a place with no value; an item out of the pool has none.
 */
class KeptValues {
  private values = new Float64Array(0);
  private count = 0;

  isEmpty(): boolean {
    return this.count === 0;
  }

  get(item: Item): number | undefined {
    const value = this.values[item.poolOrder];
    return value === undefined || Number.isNaN(value) ? undefined : value;
  }

  set(item: Item, value: number): void {
    const place = item.poolOrder;
    if (place < 0) return;
    if (place >= this.values.length) this.grow(place + 1);
    if (Number.isNaN(this.values[place])) this.count += 1;
    this.values[place] = value;
  }

  /** Whether the item had a value, which it no longer has. */
  delete(item: Item): boolean {
    if (this.get(item) === undefined) return false;
    this.values[item.poolOrder] = NaN;
    this.count -= 1;
    return true;
  }

  clear(): void {
    this.values.fill(NaN);
    this.count = 0;
  }

  private grow(length: number): void {
    const grown = new Float64Array(Math.max(length, this.values.length * 2, 1024)).fill(NaN);
    grown.set(this.values);
    this.values = grown;
  }
}
