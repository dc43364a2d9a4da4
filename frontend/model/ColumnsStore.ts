import { computed, type IComputedValue } from "mobx";
import { Column } from "./Column";
import type { ColumnItem } from "./ColumnItem";
import type { RootStore } from "../app/RootStore";

/** The columns shown for the open path: the top level, then the children of each path entry. */
export class ColumnsStore {
  readonly store: RootStore;
  readonly rootColumn: Column;
  private readonly allColumnsValue: IComputedValue<Column[]>;

  constructor(store: RootStore) {
    this.store = store;
    this.rootColumn = new Column(store, "root");
    this.allColumnsValue = computed(() => [
      this.rootColumn,
      ...this.store.ui.path.map((id) => new Column(this.store, id)),
    ]);
  }

  get allColumns(): Column[] {
    return this.allColumnsValue.get();
  }

  getColumnById(columnId: string): Column | undefined {
    return this.allColumns.find((column) => column.columnId === columnId);
  }

  getColumnByChildId(itemId: string): Column | undefined {
    const item = this.store.pool.getItemById(itemId);
    if (item === undefined) return undefined;
    return this.getColumnById(item.parent_id);
  }

  getColumnItemByItemId(itemId: string): ColumnItem | undefined {
    for (const column of this.allColumns) {
      const entry = column.columnItems.find((candidate) => candidate.item.id === itemId);
      if (entry !== undefined) return entry;
    }
    return undefined;
  }
}
