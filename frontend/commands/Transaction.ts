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

export type TransactionType = "none" | "transaction" | "undo" | "redo" | "file" | "test";

/** A committed transaction: its own copy of the operations, with the selection and path at its begin. */
export class Transaction {
  operations: Operation[];
  trigger: TriggerDefinition | null = null;
  selection: string[] = [];
  path: string[] = [];

  constructor(operations: Operation[] = []) {
    this.operations = operations;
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
