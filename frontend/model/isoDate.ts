// Date-times cross into and out of document text as ISO-8601 texts only. Parsing is done here rather
// than by the engine's date parser, whose accepted forms differ between engines.

const ISO_DATE_TIME =
  /^([+-]\d{6}|\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}:?\d{2}))?$/;

const DAYS_IN_MONTH = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

function offsetMinutes(zone: string): number | null {
  if (zone === "Z") return 0;
  const digits = zone.slice(1).replace(":", "");
  const hours = Number(digits.slice(0, 2));
  const minutes = Number(digits.slice(2));
  if (hours > 23 || minutes > 59) return null;
  return (zone[0] === "-" ? -1 : 1) * (hours * 60 + minutes);
}

function digitsAt(text: string, start: number, count: number): number {
  let value = 0;
  for (let at = start; at < start + count; at += 1) {
    const digit = text.charCodeAt(at) - 48;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

// The form every document is written in, 2025-03-01T14:05:09.120Z, read without a regular
// expression: a load reads up to four dates per item. Its time in milliseconds, null for a text of
// that form that denotes no instant, undefined for a text of another form.
function writtenFormTime(text: string): number | null | undefined {
  if (text.length !== 24 || text[4] !== "-" || text[7] !== "-" || text[10] !== "T")
    return undefined;
  if (text[13] !== ":" || text[16] !== ":" || text[19] !== "." || text[23] !== "Z")
    return undefined;
  const year = digitsAt(text, 0, 4);
  const month = digitsAt(text, 5, 2);
  const day = digitsAt(text, 8, 2);
  const hour = digitsAt(text, 11, 2);
  const minute = digitsAt(text, 14, 2);
  const second = digitsAt(text, 17, 2);
  const millisecond = digitsAt(text, 20, 3);
  if (year < 100 || millisecond < 0) return undefined;
  if (month < 1 || month > 12 || day < 1 || day > DAYS_IN_MONTH[month - 1]) return null;
  if (month === 2 && day === 29 && !isLeapYear(year)) return null;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return null;
  return Date.UTC(year, month - 1, day, hour, minute, second, millisecond);
}

/** The instant an ISO-8601 text denotes, or null when it denotes none. */
export function parseIsoDateTime(text: string): Date | null {
  const written = writtenFormTime(text);
  if (written !== undefined) return written === null ? null : new Date(written);
  const match = ISO_DATE_TIME.exec(text);
  if (match === null) return null;
  const [, yearText, monthText, dayText, hourText, minuteText, secondText, fraction, zone] = match;
  if (yearText === "-000000") return null;
  const year = Number(yearText);
  const month = Number(monthText);
  const day = Number(dayText);
  if (month < 1 || month > 12 || day < 1 || day > DAYS_IN_MONTH[month - 1]) return null;
  if (month === 2 && day === 29 && !isLeapYear(year)) return null;
  const hour = hourText === undefined ? 0 : Number(hourText);
  const minute = minuteText === undefined ? 0 : Number(minuteText);
  const second = secondText === undefined ? 0 : Number(secondText);
  if (hour > 23 || minute > 59 || second > 59) return null;
  const offset = zone === undefined ? 0 : offsetMinutes(zone);
  if (offset === null) return null;
  const millisecond = fraction === undefined ? 0 : Number(fraction.slice(0, 3).padEnd(3, "0"));
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  date.setUTCHours(hour, minute - offset, second, millisecond);
  return Number.isFinite(date.getTime()) ? date : null;
}

/** Whether the text denotes an instant; the written form is told without making a date. */
export function isIsoDateTime(text: string): boolean {
  const written = writtenFormTime(text);
  return written === undefined ? parseIsoDateTime(text) !== null : written !== null;
}

// Digits where the written form has them, and its separators in between.
const WRITTEN_FORM = "dddd-dd-ddTdd:dd:dd.dddZ";
const DIGIT = WRITTEN_FORM.charCodeAt(0);

/**
 * The text a date-time text that denotes an instant is written back as. One of the written form's
 * shape is that form already: a save writes up to four dates per item, so the instant is not worked
 * out again.
 */
export function writtenIsoDateTime(text: string): string {
  return hasWrittenShape(text) ? text : formatIsoDateTime(parseIsoDateTime(text) as Date);
}

function hasWrittenShape(text: string): boolean {
  if (text.length !== WRITTEN_FORM.length) return false;
  for (let at = 0; at < WRITTEN_FORM.length; at += 1) {
    const shape = WRITTEN_FORM.charCodeAt(at);
    const code = text.charCodeAt(at);
    const digit = code - 48;
    if (shape === DIGIT ? digit < 0 || digit > 9 : code !== shape) return false;
  }
  return true;
}

/** A valid date-time, written as 2025-03-01T14:05:09.120Z (a sign and six digits beyond year 9999). */
export function formatIsoDateTime(date: Date): string {
  return date.toISOString();
}

export function isValidDateTime(value: unknown): value is Date {
  return value instanceof Date && Number.isFinite(value.getTime());
}
