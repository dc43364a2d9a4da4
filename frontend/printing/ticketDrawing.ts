import { truncateText, type PrintItem } from "./printItems";

export const TICKET_WIDTH = 640;
export const FIRST_BASELINE = 30;
export const BOTTOM_MARGIN = 0;
export const SIDE_MARGIN = 20;
export const LINE_STEP = 80;
export const BLOCK_GAP = LINE_STEP / 4;
export const MAX_TEXT_LENGTH = 100;
export const BREADCRUMB_FONT = "30px Arial";
export const TITLE_FONT = "bold 70px Arial";
export const CHECKLIST_FONT = "40px Arial";
export const CHECK_BOX_SIDE = 40;
export const CHECKLIST_INDENT = CHECK_BOX_SIDE + 15;
export const WRAP_WIDTH = TICKET_WIDTH - 2 * SIDE_MARGIN;
export const CHECKLIST_WRAP_WIDTH = WRAP_WIDTH - CHECKLIST_INDENT;
export const HEIGHT_UNIT = 8;
export const PRINT_BACKGROUND = "white";
export const PREVIEW_BACKGROUND = "#adb5bd";
// The most pixels a canvas of the engines holds (WebKit's and Chromium's limit, 16384 × 16384): a
// ticket's breadcrumb takes 80 pixels per ancestor, so a task thousands of levels deep exceeds it.
export const MAX_PICTURE_AREA = 16384 * 16384;

/** What the drawing needs of a 2D context; the webview's canvas context is one. */
export type TicketContext = Pick<
  CanvasRenderingContext2D,
  "font" | "fillStyle" | "fillRect" | "fillText" | "strokeRect" | "measureText" | "getImageData"
> & { readonly canvas: { readonly width: number; readonly height: number } };

/** A drawing surface of a settable size; setting either size clears it and resets its context. */
export interface DrawingSurface {
  width: number;
  height: number;
  getContext(kind: "2d", settings?: CanvasRenderingContext2DSettings): TicketContext | null;
}

export type SurfaceFactory = () => DrawingSurface | null;

/** One drawn ticket: opaque RGBA rows from the top, 640 wide, a multiple of 8 high. */
export interface TicketImage {
  data: ImageData;
  height: number;
  width: number;
}

export function createCanvasSurface(): DrawingSurface | null {
  return typeof document === "undefined" ? null : document.createElement("canvas");
}

// The pixels are read back once per ticket; a context kept in memory makes that read cheap.
const CONTEXT_SETTINGS: CanvasRenderingContext2DSettings = { willReadFrequently: true };

function contextOf(surface: DrawingSurface | null): TicketContext {
  const ctx = surface?.getContext("2d", CONTEXT_SETTINGS) ?? null;
  if (ctx === null) throw new Error("Could not create canvas context");
  return ctx;
}

/** Greedy wrap at single blanks by measured width, in the context's current font. */
export function wrapText(ctx: Pick<TicketContext, "measureText">, text: string, maxWidth: number) {
  const words = text.split(" ");
  const lines: string[] = [];
  let current = words[0];
  for (const word of words.slice(1)) {
    const candidate = current + " " + word;
    if (ctx.measureText(candidate).width < maxWidth) {
      current = candidate;
    } else {
      lines.push(current);
      current = word;
    }
  }
  lines.push(current);
  return lines;
}

export interface DrawPrintItemOptions {
  ctx: TicketContext;
  printItem: PrintItem;
  /** False: set fonts and measure only; true: draw as well. */
  isDrawingMode: boolean;
  backgroundColor?: string;
}

/** Lays out one ticket and, in drawing mode, draws it; answers the measured height. */
export function drawPrintItem({
  ctx,
  printItem,
  isDrawingMode,
  backgroundColor = PRINT_BACKGROUND,
}: DrawPrintItemOptions): number {
  if (isDrawingMode) {
    ctx.fillStyle = backgroundColor;
    ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.fillStyle = "black";
  }
  let y = FIRST_BASELINE;
  const textLines = (text: string, x: number, maxWidth: number) => {
    for (const line of wrapText(ctx, text, maxWidth)) {
      if (isDrawingMode) ctx.fillText(line, x, y);
      y += LINE_STEP;
    }
  };

  ctx.font = BREADCRUMB_FONT;
  for (const entry of printItem.breadcrumb) {
    textLines(truncateText(entry, MAX_TEXT_LENGTH) + " >", SIDE_MARGIN, WRAP_WIDTH);
  }
  y += BLOCK_GAP;

  ctx.font = TITLE_FONT;
  textLines(truncateText(printItem.title, MAX_TEXT_LENGTH), SIDE_MARGIN, WRAP_WIDTH);
  y += BLOCK_GAP;

  if (printItem.checklist.length > 0) {
    ctx.font = CHECKLIST_FONT;
    for (const entry of printItem.checklist) {
      // The box reaches 4 pixels below the baseline of the entry's first line.
      if (isDrawingMode) ctx.strokeRect(SIDE_MARGIN, y - 36, CHECK_BOX_SIDE, CHECK_BOX_SIDE);
      textLines(
        truncateText(entry, MAX_TEXT_LENGTH),
        SIDE_MARGIN + CHECKLIST_INDENT,
        CHECKLIST_WRAP_WIDTH,
      );
    }
  }
  return y + BOTTOM_MARGIN;
}

export function roundUpToHeightUnit(height: number): number {
  return Math.ceil(height / HEIGHT_UNIT) * HEIGHT_UNIT;
}

/** The picture height of a ticket, measured in the given context without drawing. */
export function measureTicketHeight(ctx: TicketContext, printItem: PrintItem): number {
  return roundUpToHeightUnit(drawPrintItem({ ctx, printItem, isDrawingMode: false }));
}

/** Draws one ticket on a new surface and reads its pixels back. */
export function renderPrintItem(
  printItem: PrintItem,
  backgroundColor: string = PRINT_BACKGROUND,
  createSurface: SurfaceFactory = createCanvasSurface,
): TicketImage {
  const surface = createSurface();
  const ctx = contextOf(surface);
  const drawn = surface as DrawingSurface;
  const height = measureTicketHeight(ctx, printItem);
  if (TICKET_WIDTH * height > MAX_PICTURE_AREA) {
    throw new Error(
      `The ticket "${truncateText(printItem.title, MAX_TEXT_LENGTH)}" would be ${height} pixels high, more than a picture can hold`,
    );
  }
  drawn.width = TICKET_WIDTH;
  drawn.height = height;
  drawPrintItem({ ctx, printItem, isDrawingMode: true, backgroundColor });
  return {
    data: ctx.getImageData(0, 0, TICKET_WIDTH, drawn.height),
    height: drawn.height,
    width: TICKET_WIDTH,
  };
}

/** A context for measuring only; one serves any number of tickets, as measuring draws nothing. */
export function createMeasuringContext(createSurface: SurfaceFactory = createCanvasSurface) {
  return contextOf(createSurface());
}
