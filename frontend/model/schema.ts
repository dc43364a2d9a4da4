import { FormatRegistry, type TSchema } from "@sinclair/typebox";
// The builders' own module rather than the library's `Type` object, which holds every builder: the
// page's script then leaves out the builders no schema here uses, some 30 KB of it.
import * as Type from "@sinclair/typebox/type";
import { TypeCompiler, type TypeCheck } from "@sinclair/typebox/compiler";
import type { ValueError, ValueErrorIterator } from "@sinclair/typebox/errors";
import { TransformEncodeCheckError } from "@sinclair/typebox/value";
import { isIsoDateTime, isValidDateTime, parseIsoDateTime } from "./isoDate";

const CUID2 = /^[a-z0-9]{24}$/;

// Only "cuid2" is used by a schema; the others follow their common published forms.
const FORMATS: ReadonlyArray<readonly [string, (value: string) => boolean]> = [
  ["email", (v) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(v)],
  ["date-time", (v) => parseIsoDateTime(v) !== null && v.includes("T")],
  ["time", (v) => /^\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})?$/i.test(v)],
  ["date", (v) => /^\d{4}-\d{2}-\d{2}$/.test(v) && parseIsoDateTime(v) !== null],
  ["ipv4", (v) => /^(?:(?:25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(?:25[0-5]|2[0-4]\d|1?\d?\d)$/.test(v)],
  ["ipv6", (v) => v.includes(":") && /^[0-9a-f:.]+$/i.test(v) && URL.canParse(`http://[${v}]`)],
  ["url", (v) => URL.canParse(v)],
  ["cuid2", (v) => CUID2.test(v)],
];

/** Fills the format registry; runs once at start-up, before the first check. */
export function registerFormats(): void {
  for (const [name, test] of FORMATS) FormatRegistry.Set(name, test);
}

export const DATE_FIELDS = ["finishedAt", "trashedAt", "createdAt", "updatedAt"] as const;

export type DateField = (typeof DATE_FIELDS)[number];

/** Text to date-time; a value that gives no valid date-time is left as it is, for the check to fail. */
export function encodeDateTime(value: unknown): unknown {
  if (isValidDateTime(value)) return value;
  if (typeof value === "string") return parseIsoDateTime(value) ?? value;
  return value;
}

export const IsoDateTransform = Type.Transform(Type.Union([Type.Date(), Type.Null()]))
  .Decode((value) => value)
  .Encode((value) => encodeDateTime(value) as Date | null);

export const ItemIdSchema = Type.String({ format: "cuid2" });
export const ParentReferenceSchema = Type.Union([
  ItemIdSchema,
  Type.Literal("root"),
  Type.Literal("trash"),
]);
export const PositionSchema = Type.String();
export const TextSchema = Type.String();
export const FinishedSchema = Type.Boolean();
export const TrashedSchema = Type.Boolean();

export const ItemDataSchema = Type.Object({
  id: ItemIdSchema,
  parent_id: ParentReferenceSchema,
  position: PositionSchema,
  text: Type.Optional(TextSchema),
  finished: Type.Optional(FinishedSchema),
  finishedAt: Type.Optional(IsoDateTransform),
  createdAt: Type.Optional(IsoDateTransform),
  updatedAt: Type.Optional(IsoDateTransform),
  trashed: Type.Optional(TrashedSchema),
  trashedAt: Type.Optional(IsoDateTransform),
});

export const DocumentSchema = Type.Array(ItemDataSchema);

// The item schema with its dates still texts, as a document holds them; the texts are told apart.
const DATE_TEXT = Type.Optional(Type.Union([Type.String(), Type.Null()]));
const DocumentTextSchema = Type.Array(
  Type.Object({
    ...ItemDataSchema.properties,
    finishedAt: DATE_TEXT,
    createdAt: DATE_TEXT,
    updatedAt: DATE_TEXT,
    trashedAt: DATE_TEXT,
  }),
);

/** One validation error, with the errors of each union alternative as plain lists. */
export interface CheckError {
  type: number;
  schema: TSchema;
  path: string;
  value: unknown;
  message: string;
  errors: CheckError[][];
}

export interface CompiledCheck {
  Check(value: unknown): boolean;
  Errors(value: unknown): CheckError[];
  Encode(value: unknown): unknown;
}

function plainErrors(errors: Iterable<ValueError>): CheckError[] {
  return [...errors].map((error) => ({
    type: error.type,
    schema: error.schema,
    path: error.path,
    value: error.value,
    message: error.message,
    errors: error.errors.map((alternative: ValueErrorIterator) => plainErrors(alternative)),
  }));
}

// Compiled at its first use: compiling every check as the page starts took some 15 ms of the start,
// before the window could be shown.
function compileCheck(schema: TSchema, encode?: (value: unknown) => unknown): CompiledCheck {
  let compiledCheck: TypeCheck<TSchema> | undefined;
  const compiled = () => (compiledCheck ??= TypeCompiler.Compile(schema));
  const check = (value: unknown) => compiled().Check(value);
  return {
    Check: check,
    Errors: (value) => plainErrors(compiled().Errors(value)),
    Encode: (value) => {
      if (encode === undefined) return compiled().Encode(value);
      const encoded = encode(value);
      if (!check(encoded)) {
        const first = compiled().Errors(value).First() as ValueError;
        throw new TransformEncodeCheckError(schema, value, first);
      }
      return encoded;
    },
  };
}

function convertDates(record: Record<string, unknown>): void {
  for (const field of DATE_FIELDS) {
    const value = record[field];
    if (value !== undefined && value !== null) record[field] = encodeDateTime(value);
  }
}

function encodeRecord(record: unknown): unknown {
  if (typeof record !== "object" || record === null || Array.isArray(record)) return record;
  const copy: Record<string, unknown> = { ...record };
  convertDates(copy);
  return copy;
}

// The generic transform walk copies every record twice and visits every key; a whole document
// only needs its four date fields converted.
function encodeDocument(value: unknown): unknown {
  return Array.isArray(value) ? value.map(encodeRecord) : value;
}

export const parentReferenceCheck = compileCheck(ParentReferenceSchema);
export const positionCheck = compileCheck(PositionSchema);
export const textCheck = compileCheck(TextSchema);
export const finishedCheck = compileCheck(FinishedSchema);
export const trashedCheck = compileCheck(TrashedSchema);
export const itemDataCheck = compileCheck(ItemDataSchema, encodeRecord);
export const documentCheck = compileCheck(DocumentSchema, encodeDocument);
const documentTextCheck = compileCheck(DocumentTextSchema);

/**
 * `documentCheck.Encode` for a freshly parsed value that nobody else holds: the dates are
 * converted where they stand instead of in a copy. Fails as Encode does.
 */
export function encodeParsedDocument(value: unknown): unknown {
  if (!Array.isArray(value)) return documentCheck.Encode(value);
  for (const record of value) {
    if (typeof record === "object" && record !== null && !Array.isArray(record)) {
      convertDates(record as Record<string, unknown>);
    }
  }
  if (!documentCheck.Check(value)) return documentCheck.Encode(value);
  return value;
}

// Every date of the record is absent, null or a text that denotes an instant. A record made,
// changed or finished once holds one moment in two or three of its dates: a text equal to an
// earlier date of the record takes that date's string, so that a large document keeps far fewer
// strings, and is not read again.
function datesAreInstantTexts(record: unknown): boolean {
  if (typeof record !== "object" || record === null) return false;
  const fields = record as Record<string, unknown>;
  for (let at = 0; at < DATE_FIELDS.length; at += 1) {
    const value = fields[DATE_FIELDS[at]];
    if (typeof value !== "string") {
      if (value !== undefined && value !== null) return false;
      continue;
    }
    const earlier = earlierEqualDate(fields, at, value);
    if (earlier !== undefined) fields[DATE_FIELDS[at]] = earlier;
    else if (!isIsoDateTime(value)) return false;
  }
  return true;
}

function earlierEqualDate(
  fields: Record<string, unknown>,
  at: number,
  value: string,
): string | undefined {
  for (let earlier = 0; earlier < at; earlier += 1) {
    const text = fields[DATE_FIELDS[earlier]];
    if (text === value) return text;
  }
  return undefined;
}

/**
 * `encodeParsedDocument` that leaves the dates texts: a document whose dates are all texts that
 * denote an instant, and which passes the check otherwise, is given back as it is, equal date
 * texts of a record sharing one string. Anything else goes through `encodeParsedDocument`, so it
 * fails as that does.
 */
export function checkParsedDocumentTexts(value: unknown): unknown {
  if (Array.isArray(value) && value.every(datesAreInstantTexts) && documentTextCheck.Check(value))
    return value;
  return encodeParsedDocument(value);
}
