// The records of the model's changes: what a transaction keeps and undo plays back.
import type { ItemData, ItemField } from "./Item";

export type Operation =
  | {
      type: "update";
      itemId: string;
      property: ItemField;
      oldValue: unknown;
      newValue: unknown;
    }
  | { type: "add" | "remove"; itemId: string; itemData: ItemData };

/**
 * Operations recorded at once and spelt out the first time they are read. A load adds every item
 * of the document in one change, and nothing reads those additions unless it is undone; made one
 * by one they cost a tenth of the load, most of it in the collector.
 */
export class OperationRun {
  constructor(
    readonly length: number,
    private readonly spell: (at: number) => Operation,
  ) {
    Object.freeze(this);
  }

  operations(): Operation[] {
    const operations = new Array<Operation>(this.length);
    for (let at = 0; at < this.length; at += 1) operations[at] = this.spell(at);
    return operations;
  }
}

/** What a transaction records: single operations, and runs of them. */
export type Recorded = Operation | OperationRun;
