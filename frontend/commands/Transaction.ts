import type { ItemData, ItemField } from "../model/Item";
import type { TriggerDefinition } from "./triggers";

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

export type TransactionType = "none" | "transaction" | "undo" | "redo" | "file" | "test";

/** A committed transaction: its own copy of the operations, with the selection and path at its begin. */
export class Transaction {
  private recorded: readonly Recorded[];
  private spelt?: Operation[];
  trigger: TriggerDefinition | null = null;
  selection: string[] = [];
  path: string[] = [];

  constructor(recorded: readonly Recorded[] = []) {
    this.recorded = recorded;
  }

  /** The operations in the order they were recorded, runs spelt out. */
  get operations(): Operation[] {
    if (this.spelt === undefined) {
      const recorded = this.recorded;
      this.spelt = recorded.some((entry) => entry instanceof OperationRun)
        ? recorded.flatMap((entry) => (entry instanceof OperationRun ? entry.operations() : entry))
        : (recorded as Operation[]);
      this.recorded = [];
    }
    return this.spelt;
  }

  setTrigger(trigger: TriggerDefinition): void {
    this.trigger = trigger;
  }

  setSelection(selection: string[]): void {
    this.selection = selection;
  }

  setPath(path: string[]): void {
    this.path = path;
  }
}
