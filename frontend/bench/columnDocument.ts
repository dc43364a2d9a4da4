import { generatePositions } from "../model/positions";

const STAMP = "2026-03-07T10:00:00.000Z";

/** The text of a document of `count` top-level items, every third one finished. */
export function columnDocument(count: number): string {
  return JSON.stringify(
    generatePositions(count).map((position, at) => ({
      id: "b" + at.toString(36).padStart(23, "0"),
      parent_id: "root",
      position,
      text: `Item number ${at} of the column`,
      finished: at % 3 === 0,
      finishedAt: at % 3 === 0 ? STAMP : null,
      trashed: false,
      trashedAt: null,
      createdAt: STAMP,
      updatedAt: STAMP,
    })),
  );
}
