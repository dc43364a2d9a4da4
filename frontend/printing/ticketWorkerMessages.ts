import type { PrintItem } from "./printItems";

/** What the page asks of a ticket worker. */
export type TicketWorkerRequest =
  /** Load the faces these tickets need, ahead of drawing them. */
  | { kind: "fonts"; printItems: PrintItem[] }
  /** Draw and encode these tickets, one after another. */
  | { kind: "draw"; batch: number; printItems: PrintItem[] };

/** What a ticket worker answers. */
export type TicketWorkerReply =
  /** Sent once at its start: whether it has what drawing a ticket takes. */
  | { kind: "ready"; canDraw: boolean }
  /** A batch's tickets encoded back to back, and when each was drawn, in ms since the epoch. */
  | { kind: "drawn"; batch: number; tickets: Uint8Array; starts: number[]; durations: number[] }
  /** The batch's ticket `at` could not be drawn; nothing of the batch is kept. */
  | { kind: "failed"; batch: number; at: number; message: string };
