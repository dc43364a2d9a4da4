import { OperationRun, type Operation, type Recorded } from "../model/operations";
import type { TriggerDefinition } from "../shared/triggers";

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
