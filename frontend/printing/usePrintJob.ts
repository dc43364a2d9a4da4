import { untracked } from "mobx";
import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from "react";
import { invoke } from "../bridge";
import { useStore } from "../model/StoreContext";
import { PrintJobBuilder } from "./escposJob";
import { turnsEvery, type Turn } from "../shared/nextTask";
import { buildPrintItems, countPrintLines, type PrintItem } from "./printItems";
import {
  createCanvasSurface,
  createMeasuringContext,
  measureTicketHeight,
  renderPrintItem,
  TICKET_WIDTH,
  type DrawingSurface,
  type SurfaceFactory,
} from "./ticketDrawing";
import { loadTicketFonts, ticketFontsLoaded } from "./ticketFonts";
import {
  drawPrintJobInWorkers,
  holdTicketWorkers,
  offersTicketWorkers,
  TICKET_MEASURE,
} from "./ticketWorkers";

/** How long the preview counts as loading after each drawing. */
export const PREVIEW_SETTLE_MS = 300;

/**
 * One ticket of the preview. Its size is known at once; its picture is drawn when asked for, so
 * that a preview of many tickets holds only the pictures in view.
 */
export interface PreviewImage {
  id: string;
  /** Unique within the preview, also when an item is printed twice. */
  key: string;
  width: number;
  height: number;
  drawImage(): ImageData;
}

export interface PrintJob {
  previewImages: readonly PreviewImage[];
  isPreviewLoading: boolean;
  handlePrint: () => Promise<void>;
  isPrinting: boolean;
  totalLineCount: number;
  previewImageCount: number;
}

function previewOf(
  printItems: readonly PrintItem[],
  backgroundColor: string,
  createSurface: SurfaceFactory,
): PreviewImage[] {
  if (printItems.length === 0) return [];
  try {
    const ctx = createMeasuringContext(createSurface);
    return printItems.map((printItem, index) => ({
      id: printItem.id,
      key: `${index}:${printItem.id}`,
      width: TICKET_WIDTH,
      height: measureTicketHeight(ctx, printItem),
      drawImage: () => renderPrintItem(printItem, backgroundColor, createSurface).data,
    }));
  } catch (error) {
    // A preview that cannot be drawn shows as empty; it must not take the window down with it.
    console.error("Could not draw the print preview:", error);
    return [];
  }
}

/** How long the drawing of a job may hold the page before input and painting get a turn. */
export const PRINT_SLICE_MS = 50;

/** The marks each print leaves around its tickets, so that the time to the printer adds up. */
export const PRINT_MARKS = {
  started: "print job: started",
  encoded: "print job: encoded",
  posted: "print job: posted",
  answered: "print job: answered",
} as const;

/**
 * One surface for every ticket of a job, made at the first: each drawing sizes it anew, which
 * clears it, and a canvas and its pixels made per ticket are garbage the page must collect.
 */
function reusedSurface(createSurface: SurfaceFactory): SurfaceFactory {
  let surface: DrawingSurface | null = null;
  return () => (surface ??= createSurface());
}

/**
 * Draws every ticket on white and encodes it into one job on the page, asking `turn` before each
 * ticket, sized by its lines, whether the page gets a turn first: the window keeps answering input
 * however many tickets there are, and holds one picture at a time. For where there are no ticket
 * workers, or a surface of the caller's own.
 */
export async function drawPrintJob(
  printItems: readonly PrintItem[],
  createSurface: SurfaceFactory = createCanvasSurface,
  turn: Turn = turnsEvery(PRINT_SLICE_MS),
): Promise<Uint8Array> {
  // Only the last job's entries are kept, for whoever measures printing.
  performance.clearMeasures(TICKET_MEASURE);
  const job = new PrintJobBuilder();
  const oneSurface = reusedSurface(createSurface);
  for (const printItem of printItems) {
    await turn(countPrintLines([printItem]));
    const start = performance.now();
    job.add(renderPrintItem(printItem, undefined, oneSurface));
    performance.measure(TICKET_MEASURE, { start });
  }
  return job.finish();
}

/** Whether a job drawn on this surface goes to the ticket workers: only the page's own canvases. */
function drawsInWorkers(createSurface: SurfaceFactory): boolean {
  return createSurface === createCanvasSurface && offersTicketWorkers();
}

/**
 * Draws and encodes the job in the ticket workers where there are any, and on the page otherwise;
 * `turn` paces the page's drawing, counted from the click.
 */
async function drawJob(
  printItems: readonly PrintItem[],
  createSurface: SurfaceFactory,
  turn: Turn,
): Promise<Uint8Array> {
  if (drawsInWorkers(createSurface)) {
    const drawn = await drawPrintJobInWorkers([...printItems]);
    if (drawn !== null) return drawn;
  }
  await loadTicketFonts(printItems);
  return drawPrintJob(printItems, createSurface, turn);
}

/** Keeps the ticket workers ready, their faces loaded, while the dialog has tickets to print. */
function useTicketWorkers(printItems: readonly PrintItem[], createSurface: SurfaceFactory): void {
  const wanted = printItems.length > 0 && drawsInWorkers(createSurface);
  useEffect(() => {
    if (!wanted) return;
    const { workers, release } = holdTicketWorkers();
    workers.loadFonts([...printItems]);
    return release;
  }, [wanted, printItems]);
}

/** Whether the faces the tickets need are loaded; loads them when they are not. */
function useTicketFonts(printItems: readonly PrintItem[]): boolean {
  const loadedAlready = useMemo(() => ticketFontsLoaded(printItems), [printItems]);
  const [loadedFor, setLoadedFor] = useState<readonly PrintItem[] | null>(null);
  const ready = loadedAlready || loadedFor === printItems;
  useEffect(() => {
    if (ready) return;
    let current = true;
    void loadTicketFonts(printItems).then(() => {
      if (current) setLoadedFor(printItems);
    });
    return () => {
      current = false;
    };
  }, [printItems, ready]);
  return ready;
}

/**
 * The tickets of the open print dialog, their preview and the sending of the job. Reads the
 * stores, so it belongs in an observer component.
 */
export function usePrintJob(
  previewBackgroundColor: string,
  createSurface: SurfaceFactory = createCanvasSurface,
): PrintJob {
  const store = useStore();
  const ids = store.ui.printDialog.firstLevelItemIds;
  const { printOption, printBreadcrumb } = store.configuration;

  // The outline is read once per change of the inputs, not observed.
  const printItems = useMemo(
    () =>
      ids === undefined
        ? []
        : untracked(() => buildPrintItems(ids, printOption, printBreadcrumb, store)),
    [ids, printOption, printBreadcrumb, store],
  );
  const totalLineCount = useMemo(() => countPrintLines(printItems), [printItems]);
  const fontsReady = useTicketFonts(printItems);
  useTicketWorkers(printItems, createSurface);
  const preview = useMemo(
    () => (fontsReady ? previewOf(printItems, previewBackgroundColor, createSurface) : null),
    [fontsReady, printItems, previewBackgroundColor, createSurface],
  );

  // Each drawing holds the flag for a while; timers are never cancelled, so an earlier one may
  // clear the flag of a later drawing.
  const [settling, setSettling] = useState(false);
  useLayoutEffect(() => {
    if (preview === null) return;
    setSettling(true);
    setTimeout(() => setSettling(false), PREVIEW_SETTLE_MS);
  }, [preview]);

  const [isPrinting, setIsPrinting] = useState(false);
  const handlePrint = useCallback(async () => {
    if (printItems.length === 0) return;
    for (const mark of Object.values(PRINT_MARKS)) performance.clearMarks(mark);
    performance.mark(PRINT_MARKS.started);
    // Counted from the click, so that the first slice leaves room for the dialog's own update.
    const turn = turnsEvery(PRINT_SLICE_MS);
    setIsPrinting(true);
    try {
      const data = await drawJob(printItems, createSurface, turn);
      performance.mark(PRINT_MARKS.encoded);
      const answer = invoke("print", { printer: store.configuration.lastPrinter, data });
      performance.mark(PRINT_MARKS.posted);
      await answer;
      performance.mark(PRINT_MARKS.answered);
    } finally {
      setIsPrinting(false);
    }
  }, [printItems, createSurface, store]);

  const previewImages = preview ?? [];
  return {
    previewImages,
    isPreviewLoading: preview === null || settling,
    handlePrint,
    isPrinting,
    totalLineCount,
    previewImageCount: previewImages.length,
  };
}
