import { computed, type IComputedValue } from "mobx";
import { ColumnItem } from "./ColumnItem";
import type { Item } from "./Item";
import type { RootStore } from "../app/RootStore";

/** One column of the outline: the children of `columnId` ("root" for the top level). */
export class Column {
  readonly store: RootStore;
  readonly columnId: string;
  // Made when first read: a deep open path has one column per level, most never shown.
  private parentItemValue?: IComputedValue<Item | undefined>;
  private columnItemsValue?: IComputedValue<ColumnItem[]>;
  private disabledValue?: IComputedValue<boolean>;
  private readonly entries = new Map<Item, ColumnItem>();

  constructor(store: RootStore, columnId: string) {
    this.store = store;
    this.columnId = columnId;
  }

  get parentItem(): Item | undefined {
    this.parentItemValue ??= computed(() => this.store.pool.getItemById(this.columnId));
    return this.parentItemValue.get();
  }

  get columnItems(): ColumnItem[] {
    this.columnItemsValue ??= computed(() => {
      // An item keeps its entry while it stays in the column: a row added or removed leaves the
      // other rows' entries, and what their views derived from them, as they are. The entries are
      // kept in place, rather than in a map made anew at each change of a long column.
      const { entries } = this;
      const list = this.store.pool.getItemsByParentId(this.columnId).map((item) => {
        let entry = entries.get(item);
        if (entry === undefined) {
          entry = new ColumnItem(this, item);
          entries.set(item, entry);
        }
        return entry;
      });
      // Every row has its entry: any more are those of items gone from the column.
      if (entries.size > list.length) {
        const shown = new Set(list);
        for (const [item, entry] of entries) if (!shown.has(entry)) entries.delete(item);
      }
      return list;
    });
    return this.columnItemsValue.get();
  }

  get disabled(): boolean {
    this.disabledValue ??= computed(
      () => this.store.ui.context === "drag" && this.store.ui.selectionSet.has(this.columnId),
    );
    return this.disabledValue.get();
  }

  getFirstItem(): ColumnItem | undefined {
    return this.columnItems[0];
  }

  getLastItem(): ColumnItem | undefined {
    return this.columnItems.at(-1);
  }

  getFirstItemFromList(ids: readonly string[]): ColumnItem | undefined {
    const wanted = new Set(ids);
    return this.columnItems.find((entry) => wanted.has(entry.item.id));
  }

  getLastItemFromList(ids: readonly string[]): ColumnItem | undefined {
    const wanted = new Set(ids);
    return this.columnItems.findLast((entry) => wanted.has(entry.item.id));
  }

  getPreviousItemFromList(ids: readonly string[]): ColumnItem | undefined {
    const entries = this.columnItems;
    const wanted = new Set(ids);
    const at = entries.findIndex((entry) => wanted.has(entry.item.id));
    return at > 0 ? entries[at - 1] : undefined;
  }

  getNextItemFromList(ids: readonly string[]): ColumnItem | undefined {
    const entries = this.columnItems;
    const wanted = new Set(ids);
    const at = entries.findLastIndex((entry) => wanted.has(entry.item.id));
    return at >= 0 ? entries[at + 1] : undefined;
  }

  getParentColumn(): Column | undefined {
    const parent = this.parentItem;
    if (parent === undefined) return undefined;
    return this.store.columns.getColumnById(parent.parent_id);
  }
}
