// A strict reader of the print job's byte stream, written for tests apart from the encoder: it
// accepts exactly the job layout the printers are sent and fails at the first other byte.

export interface DecodedTicket {
  bandCount: number;
  width: number;
  /** One byte per dot, rows from the top, `bandCount` × 24 rows; 1 is a printed dot. */
  dots: Uint8Array;
  /** The raw 3 × width column bytes of each band. */
  bands: Uint8Array[];
}

const START = [0x1b, 0x40, 0x1c, 0x2e, 0x1b, 0x4d, 0x00, 0x0a, 0x0d];
const TICKET_START = [0x1b, 0x33, 0x24];
const BAND_START = [0x1b, 0x2a, 0x21];
const TICKET_END = [0x1b, 0x32, 0x0a, 0x0d, 0x0a, 0x0d, 0x0a, 0x0d, 0x1d, 0x56, 0x00, 0x0a, 0x0d];

class Reader {
  at = 0;
  constructor(readonly bytes: Uint8Array) {}

  get done(): boolean {
    return this.at >= this.bytes.length;
  }

  startsWith(expected: readonly number[]): boolean {
    return expected.every((byte, offset) => this.bytes[this.at + offset] === byte);
  }

  expect(expected: readonly number[], what: string): void {
    if (!this.startsWith(expected)) {
      const found = Array.from(this.bytes.subarray(this.at, this.at + expected.length));
      throw new Error(`${what} expected at byte ${this.at}, found [${found.join(", ")}]`);
    }
    this.at += expected.length;
  }

  take(count: number): Uint8Array {
    if (this.at + count > this.bytes.length)
      throw new Error(`job ends inside a band at ${this.at}`);
    const slice = this.bytes.subarray(this.at, this.at + count);
    this.at += count;
    return slice;
  }
}

function bandDots(columns: Uint8Array, width: number, band: number, dots: Uint8Array): void {
  for (let x = 0; x < width; x += 1) {
    for (let group = 0; group < 3; group += 1) {
      const byte = columns[x * 3 + group];
      for (let bit = 0; bit < 8; bit += 1) {
        const y = band * 24 + group * 8 + bit;
        dots[y * width + x] = (byte >> (7 - bit)) & 1;
      }
    }
  }
}

function readTicket(reader: Reader): DecodedTicket {
  reader.expect(TICKET_START, "line spacing 36");
  const bands: Uint8Array[] = [];
  let width = -1;
  while (reader.startsWith(BAND_START)) {
    reader.expect(BAND_START, "ESC * 33");
    const [low, high] = reader.take(2);
    const bandWidth = low + 256 * high;
    if (width !== -1 && bandWidth !== width)
      throw new Error("bands of one picture differ in width");
    width = bandWidth;
    bands.push(reader.take(width * 3).slice());
    reader.expect([0x0a], "line feed after a band");
  }
  if (bands.length === 0) throw new Error(`no band at byte ${reader.at}`);
  reader.expect(TICKET_END, "default spacing, line end, two feeds and the cut");
  const dots = new Uint8Array(width * bands.length * 24);
  bands.forEach((columns, band) => bandDots(columns, width, band, dots));
  return { bandCount: bands.length, width, dots, bands };
}

export function decodePrintJob(bytes: Uint8Array | readonly number[]): DecodedTicket[] {
  const reader = new Reader(Uint8Array.from(bytes));
  reader.expect(START, "initialisation");
  const tickets: DecodedTicket[] = [];
  while (!reader.done) tickets.push(readTicket(reader));
  if (tickets.length === 0) throw new Error("a job without tickets");
  return tickets;
}

/** The length of a job whose pictures have these heights. */
export function expectedJobLength(heights: readonly number[]): number {
  return 9 + heights.reduce((sum, height) => sum + 1926 * Math.ceil(height / 24) + 16, 0);
}
