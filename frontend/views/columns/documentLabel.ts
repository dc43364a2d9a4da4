import { format, isSameDay, subDays } from "date-fns";

/** The document's name as the header shows it: the file name without its last extension. */
export function documentName(currentFile: string | null): string {
  const path = currentFile ?? "";
  const fileName = path.slice(path.lastIndexOf("/") + 1);
  const dot = fileName.lastIndexOf(".");
  // A name without any "." has no extension to remove (a document saved as "notes" on Linux).
  return dot === -1 ? fileName : fileName.slice(0, dot);
}

/** When the document was last saved: "Today, 09:05", "Yesterday, 23:59" or "Mar 7, 18:40". */
export function formatSaveTime(saved: Date, now: Date, locale?: string): string {
  const time = format(saved, "HH:mm");
  if (isSameDay(saved, now)) return `Today, ${time}`;
  if (isSameDay(saved, subDays(now, 1))) return `Yesterday, ${time}`;
  // The month in the system's locale; date-fns would always write it in English.
  const month = new Intl.DateTimeFormat(locale, { month: "short" }).format(saved);
  return `${month} ${saved.getDate()}, ${time}`;
}
