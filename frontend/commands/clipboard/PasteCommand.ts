import { clipboard } from "../../bridge/plugins";
import type { Column } from "../../model/Column";
import { generateId } from "../../model/ids";
import type { Item } from "../../model/Item";
import { walkPreorder } from "../../model/treeWalk";
import type { RootStore } from "../../app/RootStore";
import { AsyncCommand } from "../Command";
import { parseTextToItems, type ParsedItem } from "./checklistFormat";
import { commitAfterWait, waitStart } from "./commitAfterWait";
import { freshPositions, positionsAfterSelection, positionsAtColumnEnd } from "./positionKeys";

export interface PasteParams {
  /** Paste at the end of this displayed column instead of after the selection. */
  columnId?: string;
}

export interface InsertionContext {
  targetColumn: Column;
  parentId: string;
  /** At the end of the column (true) or after the selection (false). */
  useColumnInsertion: boolean;
  referenceItem?: Item;
}

/** Inserts the clipboard's checklist after the selection or at the end of a column. */
export class PasteCommand extends AsyncCommand<PasteParams> {
  // Its changes are made in a transaction of their own once the clipboard has answered.
  override readonly inTransaction = false;

  canExecute(store: RootStore): boolean {
    if (this.columnId() !== undefined) return true;
    const { context } = store.ui;
    return context === "selection" || context === "edition" || context === "contextmenu";
  }

  async execute(store: RootStore): Promise<void> {
    const start = waitStart(store);
    let text: string | null = null;
    try {
      const read: unknown = await clipboard.readText();
      if (typeof read !== "string") throw new Error("The clipboard holds no text");
      text = read;
    } catch (error) {
      console.error("Failed to paste:", error);
    }
    commitAfterWait(store, this.trigger, start, () => {
      if (text === null) return;
      if (text === "") {
        store.transactions.cancelCurrentTransactionFromExecution();
        return;
      }
      try {
        const parsed = parseTextToItems(text);
        if (parsed.length === 0) return;
        // From the state after the wait: the user may have moved on meanwhile.
        const context = this.getInsertionContext(store);
        if (context === undefined) return;
        this.insertParsedItems(store, context, parsed);
      } catch (error) {
        console.error("Failed to paste:", error);
      }
    });
  }

  getInsertionContext(store: RootStore): InsertionContext | undefined {
    const columnId = this.columnId();
    if (columnId !== undefined) {
      const targetColumn = store.columns.getColumnById(columnId);
      if (targetColumn === undefined) return undefined;
      return { targetColumn, parentId: columnId, useColumnInsertion: true };
    }
    const { selection } = store.ui;
    if (selection.length === 0) return undefined;
    const referenceItem = store.pool.getItemById(selection[0]);
    if (referenceItem === undefined) return undefined;
    const targetColumn = store.columns.getColumnByChildId(referenceItem.id);
    if (targetColumn === undefined) return undefined;
    return {
      targetColumn,
      parentId: referenceItem.parent_id,
      useColumnInsertion: false,
      referenceItem,
    };
  }

  insertParsedItems(store: RootStore, context: InsertionContext, parsed: ParsedItem[]): void {
    const positions = context.useColumnInsertion
      ? positionsAtColumnEnd(context.targetColumn, parsed.length)
      : positionsAfterSelection(context.targetColumn, store.ui.selection, parsed.length);
    parsed.forEach((node, at) =>
      this.insertParsedItemRecursively(store, node, context.parentId, positions[at]),
    );
  }

  /** Adds the parsed item and its subtree; its own stack, since pasted text may nest deeply. */
  insertParsedItemRecursively(
    store: RootStore,
    node: ParsedItem,
    parentId: string,
    position: string,
  ): void {
    walkPreorder<readonly [ParsedItem, string, string]>(
      [[node, parentId, position]],
      ([current, parent, key]) => {
        const item = store.pool.addItem({
          id: generateId(),
          text: current.text,
          parent_id: parent,
          position: key,
          finished: current.finished,
          finishedAt: null,
        });
        const keys = freshPositions(current.children.length);
        return current.children.map((child, at) => [child, item.id, keys[at]] as const);
      },
      ([current]) => current,
    );
  }

  private columnId(): string | undefined {
    const columnId = this.params?.columnId;
    return columnId === undefined || columnId === "" ? undefined : columnId;
  }
}
