// The page half of the print benchmark: runs in the browser, where tickets are drawn on a real
// canvas, and answers each run's own time in milliseconds.
import ReceiptPrinterEncoder from "@point-of-sale/receipt-printer-encoder";
import { encodePrintJob } from "../printing/escposJob";
import type { PrintItem } from "../printing/printItems";
import { renderPrintItem, type TicketImage } from "../printing/ticketDrawing";
import { loadTicketFonts } from "../printing/ticketFonts";

/** Three task tickets with a breadcrumb for every two folder tickets of four tasks. */
export function benchTickets(count: number): PrintItem[] {
  return Array.from({ length: count }, (_, at) =>
    at % 5 < 3
      ? {
          id: `task${at}`,
          title: `Replace the filter ${at}`,
          checklist: [],
          breadcrumb: ["House", "Kitchen"],
        }
      : {
          id: `folder${at}`,
          title: `Groceries ${at}`,
          checklist: ["Milk", "Two loaves of bread", "Coffee beans, dark roast", "Apples"],
          breadcrumb: ["Errands"],
        },
  );
}

let tickets: PrintItem[] = [];
let pictures: TicketImage[] = [];
let jobLength = 0;

export async function prepare(count: number): Promise<void> {
  tickets = benchTickets(count);
  await loadTicketFonts(tickets);
  pictures = tickets.map((ticket) => renderPrintItem(ticket));
  jobLength = encodePrintJob(pictures).length;
}

// Collected before each run, so that no run pays for the garbage of the one before.
function collectGarbage() {
  (globalThis as { gc?: () => void }).gc?.();
}

function timed(run: () => void): number {
  collectGarbage();
  const start = performance.now();
  run();
  return performance.now() - start;
}

export function drawOnly(): number {
  return timed(() => {
    for (const ticket of tickets) renderPrintItem(ticket);
  });
}

export function drawAndEncode(): number {
  return timed(() => {
    encodePrintJob(tickets.map((ticket) => renderPrintItem(ticket)));
  });
}

export function encodeOnly(): number {
  return timed(() => {
    encodePrintJob(pictures);
  });
}

/** The same job through the receipt-printer encoder, which gives the same bytes. */
export function encodeOnlyWithLibrary(): number {
  // The library changes the pixels it is given, so it gets copies, made outside the timing.
  const copies = pictures.map(({ data, width, height }) => ({
    data: new ImageData(data.data.slice(), width, height),
    width,
    height,
  }));
  return timed(() => {
    const encoder = new ReceiptPrinterEncoder({ language: "esc-pos", feedBeforeCut: 2 });
    encoder.initialize().codepage("auto");
    for (const { data, width, height } of copies)
      encoder.image(data, width, height, "threshold", 128).cut();
    encoder.encode();
  });
}

/** The baseline: copying as many bytes as the job holds. */
export function copyJobBytes(): number {
  const source = new Uint8Array(jobLength).fill(0x80);
  const target = new Uint8Array(jobLength);
  return timed(() => target.set(source));
}

export function jobBytes(): number {
  return jobLength;
}
