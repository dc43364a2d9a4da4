import ReceiptPrinterEncoder from "@point-of-sale/receipt-printer-encoder";
import { describe, expect, it } from "vitest";
import { decodePrintJob, expectedJobLength } from "../testing/escposDecoder";
import { encodePrintJob, type JobPicture } from "./escposJob";

type Rgba = readonly [number, number, number, number];
const WHITE: Rgba = [255, 255, 255, 255];
const BLACK: Rgba = [0, 0, 0, 255];

function picture(height: number, paint: (x: number, y: number) => Rgba, width = 640): JobPicture {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1)
    for (let x = 0; x < width; x += 1) data.set(paint(x, y), (y * width + x) * 4);
  return { data: { data, width, height }, width, height };
}

const blank = (height: number) => picture(height, () => WHITE);

describe("the job's bytes", () => {
  it("writes the 640 × 8 example byte for byte", () => {
    const job = encodePrintJob([picture(8, (_, y) => (y === 0 ? BLACK : WHITE))]);
    const columns = Array.from({ length: 640 }, () => [0x80, 0x00, 0x00]).flat();
    expect(Array.from(job)).toEqual([
      ...[0x1b, 0x40, 0x1c, 0x2e, 0x1b, 0x4d, 0x00, 0x0a, 0x0d],
      ...[0x1b, 0x33, 0x24],
      ...[0x1b, 0x2a, 0x21, 0x80, 0x02, ...columns, 0x0a],
      ...[0x1b, 0x32, 0x0a, 0x0d],
      ...[0x0a, 0x0d, 0x0a, 0x0d],
      ...[0x1d, 0x56, 0x00, 0x0a, 0x0d],
    ]);
    expect(job).toHaveLength(1951);
  });

  it.each<[number[], number[], number]>([
    [[8], [1], 1951],
    [[16], [1], 1951],
    [[24], [1], 1951],
    [[32], [2], 3877],
    [[152], [7], 13507],
    [[168], [7], 13507],
    [[152, 152], [7, 7], 27005],
    [[152, 232, 312], [7, 10, 13], expectedJobLength([152, 232, 312])],
  ])("pictures %j make bands %j and %i bytes", (heights, bands, length) => {
    const job = encodePrintJob(heights.map(blank));
    expect(job).toHaveLength(length);
    expect(job).toHaveLength(expectedJobLength(heights));
    expect(decodePrintJob(job).map((ticket) => ticket.bandCount)).toEqual(bands);
  });

  it("starts each later ticket right after the previous one's last line end", () => {
    const job = encodePrintJob([blank(152), blank(152)]);
    const firstEnd = 9 + 13498;
    expect(Array.from(job.subarray(firstEnd - 5, firstEnd + 3))).toEqual([
      0x1d, 0x56, 0x00, 0x0a, 0x0d, 0x1b, 0x33, 0x24,
    ]);
  });

  it("fills the last band of a 152-row picture from its first byte only", () => {
    const [ticket] = decodePrintJob(encodePrintJob([picture(152, () => BLACK)]));
    expect(ticket.width).toBe(640);
    const last = ticket.bands[6];
    expect(new Set(last.filter((_, at) => at % 3 === 0))).toEqual(new Set([0xff]));
    expect(new Set(last.filter((_, at) => at % 3 !== 0))).toEqual(new Set([0x00]));
    expect(new Set(ticket.bands[5])).toEqual(new Set([0xff]));
  });

  it("places every dot by column, band and bit, top row as the high bit", () => {
    // A pattern that differs in every row and column, over three bands and a part band.
    const dotAt = (x: number, y: number) => (x * 7 + y * 13 + ((x * y) % 5)) % 3 === 0;
    const height = 80;
    const [ticket] = decodePrintJob(
      encodePrintJob([picture(height, (x, y) => (dotAt(x, y) ? BLACK : WHITE))]),
    );
    expect(ticket.bandCount).toBe(4);
    const wrong: string[] = [];
    for (let y = 0; y < ticket.bandCount * 24; y += 1)
      for (let x = 0; x < 640; x += 1) {
        const expected = y < height && dotAt(x, y) ? 1 : 0;
        if (ticket.dots[y * 640 + x] !== expected) wrong.push(`${x},${y}`);
      }
    expect(wrong.slice(0, 5)).toEqual([]);
  });

  it("writes a single dot where it stands", () => {
    const [ticket] = decodePrintJob(
      encodePrintJob([picture(48, (x, y) => (x === 5 && y === 33 ? BLACK : WHITE))]),
    );
    // Row 33 is band 1, group 1 (rows 32-39), bit 6.
    expect(ticket.bands[1][5 * 3 + 1]).toBe(0x40);
    expect(ticket.dots.reduce((sum, dot) => sum + dot, 0)).toBe(1);
  });
});

describe("which pixels print a dot", () => {
  it.each<[string, Rgba, boolean]>([
    ["grey 128, whose luminance falls just below 128", [128, 128, 128, 255], true],
    ["grey 129", [129, 129, 129, 255], false],
    ["pure red", [255, 0, 0, 255], true],
    ["pure blue", [0, 0, 255, 255], true],
    ["pure green", [0, 255, 0, 255], false],
    ["the preview grey #adb5bd", [0xad, 0xb5, 0xbd, 255], false],
    ["black", BLACK, true],
    ["white", WHITE, false],
    ["transparent black", [0, 0, 0, 0], false],
    ["transparent red", [255, 0, 0, 0], false],
    ["black at alpha 127, flattened to 128", [0, 0, 0, 127], true],
    ["black at alpha 126, flattened to 129", [0, 0, 0, 126], false],
    ["grey 94 at alpha 200, flattened to 128.7 and rounded to 129", [94, 94, 94, 200], false],
    ["grey 93 at alpha 200, flattened to 127.9 and rounded to 128", [93, 93, 93, 200], true],
  ])("%s: %s", (_, colour, dot) => {
    const [ticket] = decodePrintJob(encodePrintJob([picture(8, () => colour)]));
    expect(ticket.dots[3 * 640 + 100]).toBe(dot ? 1 : 0);
  });
});

describe("against the receipt-printer encoder set up for these printers", () => {
  function libraryJob(pictures: JobPicture[]): Uint8Array {
    const encoder = new ReceiptPrinterEncoder({ language: "esc-pos", feedBeforeCut: 2 });
    encoder.initialize().codepage("auto");
    for (const { data, width, height } of pictures)
      encoder.image({ ...data, data: data.data.slice() }, width, height, "threshold", 128).cut();
    return encoder.encode();
  }

  // Every colour and alpha level along the rows and columns, so that each rounding is met.
  const everyLevel = (x: number, y: number): Rgba => [
    (x * 7) & 255,
    (y * 11 + x) & 255,
    (x * y) & 255,
    (x + 3 * y) & 255,
  ];

  it.each<[string, JobPicture[]]>([
    ["the 640 x 8 example", [picture(8, (_, y) => (y === 0 ? BLACK : WHITE))]],
    ["every level in a part band", [picture(40, everyLevel)]],
    [
      "three tickets of other heights",
      [picture(152, everyLevel), blank(24), picture(168, everyLevel)],
    ],
    ["a narrower picture", [picture(16, everyLevel, 64)]],
  ])("%s", (_, pictures) => {
    expect(encodePrintJob(pictures)).toEqual(libraryJob(pictures));
  });

  it("refuses a picture whose size is not in eights", () => {
    expect(() => encodePrintJob([picture(12, () => WHITE)])).toThrow(
      "A picture's width and height must be multiples of 8",
    );
  });
});

describe("the test decoder", () => {
  const job = () => Array.from(encodePrintJob([blank(8)]));
  it.each<[string, (bytes: number[]) => number[]]>([
    ["no initialisation", (bytes) => bytes.slice(9)],
    ["trailing bytes", (bytes) => [...bytes, 0x0a]],
    ["a partial cut", (bytes) => [...bytes.slice(0, -3), 0x01, 0x0a, 0x0d]],
    ["a short band", (bytes) => [...bytes.slice(0, 20), ...bytes.slice(21)]],
  ])("refuses %s", (_, breakJob) => {
    expect(() => decodePrintJob(job())).not.toThrow();
    expect(() => decodePrintJob(breakJob(job()))).toThrow();
  });
});
