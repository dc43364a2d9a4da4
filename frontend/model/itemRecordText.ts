// The item's record as document text, as JSON.stringify would give it, made with fewer calls.
import { formatIsoDateTime, writtenIsoDateTime } from "./isoDate";
import { ITEM_FIELDS, type ExtraEntries, type ItemData, type StoredFields } from "./itemFields";

function writeDate(date: Date | string | null | undefined): string {
  if (date === null) return "null";
  return `"${typeof date === "string" ? writtenIsoDateTime(date) : formatIsoDateTime(date as Date)}"`;
}

/** Whether a valid record holds every field, so that its text is written from it alone. */
export function writesAsItStands(plain: StoredFields): boolean {
  return (
    plain.text !== undefined &&
    plain.finished !== undefined &&
    plain.trashed !== undefined &&
    plain.finishedAt !== undefined &&
    plain.trashedAt !== undefined &&
    plain.createdAt !== undefined &&
    plain.updatedAt !== undefined
  );
}

// A record that passed the schema needs no escaping in its ids, and its dates are valid; a record
// missing a field is not written here (undefined).
export function validRecordText(plain: StoredFields, extras: ExtraEntries): string | undefined {
  if (!writesAsItStands(plain)) return undefined;
  const { text, finished, trashed, finishedAt, trashedAt, createdAt, updatedAt } = plain;
  return (
    `{"id":"${plain.id}","parent_id":"${plain.parent_id}","position":${JSON.stringify(plain.position)}` +
    `,"text":${JSON.stringify(text)},"finished":${finished},"finishedAt":${writeDate(finishedAt)}` +
    `,"trashed":${trashed},"trashedAt":${writeDate(trashedAt)}` +
    `,"createdAt":${writeDate(createdAt)},"updatedAt":${writeDate(updatedAt)}` +
    `${extraText(extras)}}`
  );
}

export function recordText(plain: ItemData, extras: ExtraEntries): string {
  const fields: Record<string, unknown> = {};
  for (const field of ITEM_FIELDS) fields[field] = plain[field];
  const own = JSON.stringify(fields);
  return extras.length === 0 ? own : `${own.slice(0, -1)}${extraText(extras)}}`;
}

function extraText(extras: ExtraEntries): string {
  let text = "";
  for (const entry of extras) text += "," + entry.text;
  return text;
}
