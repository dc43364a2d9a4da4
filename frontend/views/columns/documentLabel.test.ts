import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { documentName, formatSaveTime } from "./documentLabel";

describe("documentName", () => {
  it.each([
    ["/home/ana/notes.backup.vrl", "notes.backup"],
    ["/home/ana/Groceries.vrl", "Groceries"],
    ["/home/ana/notes", "notes"],
    ["/home/ana.d/notes", "notes"],
    ["notes.vrl", "notes"],
    [null, ""],
    ["", ""],
  ])("%s shows as %j", (path, expected) => {
    expect(documentName(path)).toBe(expected);
  });
});

describe("formatSaveTime in local time", () => {
  const previousZone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "Europe/Paris";
  });
  afterAll(() => {
    process.env.TZ = previousZone;
  });

  // Local wall-clock times; Paris moves its clocks forward on 2026-03-29 at 02:00.
  const at = (text: string) => new Date(text);
  it.each([
    ["same day", "2026-03-07T09:05:00", "2026-03-07T23:59:59", "en-US", "Today, 09:05"],
    [
      "just after midnight",
      "2026-03-07T23:59:00",
      "2026-03-08T00:00:10",
      "en-US",
      "Yesterday, 23:59",
    ],
    ["two days before", "2026-03-07T18:40:00", "2026-03-09T08:00:00", "en-US", "Mar 7, 18:40"],
    [
      "across the clock change",
      "2026-03-28T23:59:00",
      "2026-03-29T03:30:00",
      "en-US",
      "Yesterday, 23:59",
    ],
    [
      "the day after the change",
      "2026-03-29T00:30:00",
      "2026-03-30T00:10:00",
      "en-US",
      "Yesterday, 00:30",
    ],
    ["another year", "2025-12-31T07:00:00", "2026-01-02T07:00:00", "en-US", "Dec 31, 07:00"],
    ["a French system", "2026-03-07T18:40:00", "2026-03-09T08:00:00", "fr-FR", "mars 7, 18:40"],
  ])("%s", (_case, saved, now, locale, expected) => {
    expect(formatSaveTime(at(saved), at(now), locale)).toBe(expected);
  });
});
