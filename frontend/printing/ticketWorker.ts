// A worker that draws tickets on a canvas of its own and encodes them, so that a long print never
// holds the page: the same drawing and encoding as on the page, in the same faces.
import { encodeTicket } from "./escposJob";
import type { PrintItem } from "./printItems";
import { renderPrintItem, type DrawingSurface } from "./ticketDrawing";
import { loadTicketFonts } from "./ticketFonts";
import type { TicketWorkerReply, TicketWorkerRequest } from "./ticketWorkerMessages";

interface WorkerScope {
  onmessage: ((event: MessageEvent<TicketWorkerRequest>) => void) | null;
  postMessage(message: TicketWorkerReply, transfer?: Transferable[]): void;
  fonts?: FontFaceSet;
}

const scope = self as unknown as WorkerScope;

let surface: OffscreenCanvas | null = null;
// One canvas for every ticket: each drawing sizes it anew, which clears it.
const oneSurface = () => (surface ??= new OffscreenCanvas(1, 1)) as unknown as DrawingSurface;

function canDraw(): boolean {
  try {
    return scope.fonts !== undefined && oneSurface().getContext("2d") !== null;
  } catch {
    return false;
  }
}

function failure(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const epochNow = () => performance.timeOrigin + performance.now();

async function draw(batch: number, printItems: PrintItem[]): Promise<void> {
  await loadTicketFonts(printItems);
  const tickets: Uint8Array[] = [];
  const starts: number[] = [];
  const durations: number[] = [];
  for (const [at, printItem] of printItems.entries()) {
    const start = epochNow();
    try {
      tickets.push(encodeTicket(renderPrintItem(printItem, undefined, oneSurface)));
    } catch (error) {
      scope.postMessage({ kind: "failed", batch, at, message: failure(error) });
      return;
    }
    starts.push(start);
    durations.push(epochNow() - start);
  }
  const joined = new Uint8Array(tickets.reduce((sum, ticket) => sum + ticket.length, 0));
  let offset = 0;
  for (const ticket of tickets) {
    joined.set(ticket, offset);
    offset += ticket.length;
  }
  scope.postMessage({ kind: "drawn", batch, tickets: joined, starts, durations }, [joined.buffer]);
}

scope.onmessage = ({ data: request }) => {
  if (request.kind === "fonts") void loadTicketFonts(request.printItems);
  else void draw(request.batch, request.printItems);
};
scope.postMessage({ kind: "ready", canDraw: canDraw() });
