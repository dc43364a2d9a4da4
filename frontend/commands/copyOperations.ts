import { definePlainEntry } from "../model/documentJson";
import type { ItemData } from "../model/Item";
import { OperationRun, type Recorded } from "../model/operations";

// A deep copy of recorded values. Dates are copied as dates, and frozen values (the extra keys of
// loaded records) are shared since nothing can change them; everything else goes through
// structuredClone.
function copyValue(value: unknown): unknown {
  if (typeof value !== "object" || value === null || Object.isFrozen(value)) return value;
  if (value instanceof Date) return new Date(value.getTime());
  return structuredClone(value);
}

function copyRecord(record: ItemData): ItemData {
  // Spreading defines own keys, so an extra key named __proto__ stays a key.
  const copy: Record<string, unknown> = { ...record };
  for (const key of Object.keys(copy)) {
    const value = copy[key];
    if (typeof value === "object" && value !== null) definePlainEntry(copy, key, copyValue(value));
  }
  return copy as ItemData;
}

export function copyOperations(operations: readonly Recorded[]): Recorded[] {
  // A frozen operation (an item's addition or removal, holding its frozen record, or a run of them)
  // is its own copy.
  return operations.map((operation) =>
    operation instanceof OperationRun || Object.isFrozen(operation)
      ? operation
      : operation.type === "update"
        ? {
            ...operation,
            oldValue: copyValue(operation.oldValue),
            newValue: copyValue(operation.newValue),
          }
        : { ...operation, itemData: copyRecord(operation.itemData) },
  );
}
