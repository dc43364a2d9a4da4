/** A picture as RGBA rows from the top: ImageData, or any record with its three fields. */
export interface JobImage {
  readonly data: Uint8ClampedArray;
  readonly width: number;
  readonly height: number;
}

export interface JobPicture {
  data: JobImage;
  width: number;
  height: number;
}

const INITIALISE = [0x1b, 0x40, 0x1c, 0x2e, 0x1b, 0x4d, 0x00, 0x0a, 0x0d];
const LINE_SPACING_36 = [0x1b, 0x33, 0x24];
const BAND_COMMAND = [0x1b, 0x2a, 0x21];
const LINE_FEED = 0x0a;
// Default spacing, line end, two feed lines, full cut and line end.
const TICKET_END = [0x1b, 0x32, 0x0a, 0x0d, 0x0a, 0x0d, 0x0a, 0x0d, 0x1d, 0x56, 0x00, 0x0a, 0x0d];
const BAND_ROWS = 24;
const OPAQUE_WHITE = 0xffffffff;

/** The pixels as one 32-bit word each. */
function pixelWords(pixels: Uint8ClampedArray): Uint32Array {
  const aligned = pixels.byteOffset % 4 === 0 ? pixels : pixels.slice();
  return new Uint32Array(aligned.buffer, aligned.byteOffset, aligned.length >> 2);
}

/** Whether a pixel prints: flattened on white, then luminance below 128. */
function isDot(data: Uint8ClampedArray, at: number): boolean {
  const alpha = data[at + 3];
  let red = data[at];
  let green = data[at + 1];
  let blue = data[at + 2];
  if (alpha !== 255) {
    // N / 255 never ends in exactly one half, so rounding to nearest is rounding to even here.
    const white = (255 - alpha) * 255;
    red = Math.round((alpha * red + white) / 255);
    green = Math.round((alpha * green + white) / 255);
    blue = Math.round((alpha * blue + white) / 255);
  }
  return red * 0.299 + green * 0.587 + blue * 0.114 < 128;
}

/** One ticket: the line spacing, its 24-dot column bands, and the feed and cut. */
export function encodeTicket({ data, width, height }: JobPicture): Uint8Array {
  if (width % 8 !== 0 || height % 8 !== 0) {
    throw new Error("A picture's width and height must be multiples of 8");
  }
  if (data.width !== width || data.height !== height) {
    throw new Error("A picture's size must be that of its pixels");
  }
  const bands = Math.ceil(height / BAND_ROWS);
  const bandLength = BAND_COMMAND.length + 2 + 3 * width + 1;
  const bytes = new Uint8Array(LINE_SPACING_36.length + bands * bandLength + TICKET_END.length);
  bytes.set(LINE_SPACING_36, 0);
  const pixels = data.data;
  const words = pixelWords(pixels);
  for (let band = 0; band < bands; band += 1) {
    const start = LINE_SPACING_36.length + band * bandLength;
    bytes.set(BAND_COMMAND, start);
    bytes[start + 3] = width & 0xff;
    bytes[start + 4] = (width >> 8) & 0xff;
    const columns = start + 5;
    const lastRow = Math.min(height, (band + 1) * BAND_ROWS);
    for (let y = band * BAND_ROWS; y < lastRow; y += 1) {
      const row = y - band * BAND_ROWS;
      const group = columns + (row >> 3);
      const bit = 0x80 >> (row & 7);
      for (let x = 0, pixel = y * width; x < width; x += 1, pixel += 1) {
        // Most of a ticket is opaque white, told by one read of the pixel's four bytes.
        if (words[pixel] !== OPAQUE_WHITE && isDot(pixels, pixel * 4)) bytes[group + 3 * x] |= bit;
      }
    }
    bytes[columns + 3 * width] = LINE_FEED;
  }
  bytes.set(TICKET_END, bytes.length - TICKET_END.length);
  return bytes;
}

/**
 * One ESC/POS job built a picture at a time: the initialisation once, then each picture as 24-dot
 * column bands (threshold 128 after flattening on white), two feed lines and a full cut.
 */
export class PrintJobBuilder {
  // Written here rather than by the receipt-printer encoder, which gives the same bytes several
  // times more slowly than drawing the tickets takes; the tests hold the two to the same output.
  private readonly parts: Uint8Array[] = [Uint8Array.from(INITIALISE)];
  private length = INITIALISE.length;

  add(picture: JobPicture): void {
    this.addEncoded(encodeTicket(picture));
  }

  /** Tickets already encoded, one or several back to back, in ticket order. */
  addEncoded(tickets: Uint8Array): void {
    this.parts.push(tickets);
    this.length += tickets.length;
  }

  finish(): Uint8Array {
    const job = new Uint8Array(this.length);
    let offset = 0;
    for (const part of this.parts) {
      job.set(part, offset);
      offset += part.length;
    }
    return job;
  }
}

/**
 * The job of the pictures, in order. Pictures are taken one at a time, so a caller that draws them
 * lazily holds one at once.
 */
export function encodePrintJob(pictures: Iterable<JobPicture>): Uint8Array {
  const job = new PrintJobBuilder();
  for (const picture of pictures) job.add(picture);
  return job.finish();
}
