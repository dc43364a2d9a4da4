// A loaded record keeps its dates as the texts it was checked with until a date is needed: a load
// makes no dates for the items nobody reads.
import { parseIsoDateTime } from "./isoDate";
import type { ItemFields, StoredFields } from "./itemFields";

export function holdsDateTexts(fields: StoredFields): boolean {
  return (
    typeof fields.finishedAt === "string" ||
    typeof fields.trashedAt === "string" ||
    typeof fields.createdAt === "string" ||
    typeof fields.updatedAt === "string"
  );
}

function dateOf(value: Date | string | null): Date | null {
  return typeof value === "string" ? parseIsoDateTime(value) : value;
}

/** Checked fields with their date texts made into dates, in a record of their own. */
export function withDates(fields: StoredFields): ItemFields {
  return Object.freeze({
    ...fields,
    finishedAt: dateOf(fields.finishedAt),
    trashedAt: dateOf(fields.trashedAt),
    createdAt: dateOf(fields.createdAt),
    updatedAt: dateOf(fields.updatedAt),
  });
}
