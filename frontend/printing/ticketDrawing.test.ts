import { describe, expect, it } from "vitest";
import type { PrintItem } from "./printItems";
import { characterWidth, RecordingSurface, type DrawCall } from "../testing/recordingSurface";
import { drawPrintItem, renderPrintItem, wrapText } from "./ticketDrawing";

// Under the recording surface a character is half its font size wide: 15 px in the breadcrumb,
// 35 px in the title (17 fit in 600), 20 px in the checklist (27 fit in 545).
const ticket = (fields: Partial<PrintItem>): PrintItem => ({
  id: "t",
  title: "Title",
  checklist: [],
  breadcrumb: [],
  ...fields,
});

function render(item: PrintItem, background?: string) {
  const surface = new RecordingSurface();
  const image = renderPrintItem(item, background, () => surface);
  return { surface, image };
}

describe("ticket heights", () => {
  it.each<[string, Partial<PrintItem>, number, number]>([
    ["a one-line title alone", {}, 150, 152],
    ["one breadcrumb entry and a title", { breadcrumb: ["House"] }, 230, 232],
    ["a title and two checklist entries", { checklist: ["Plates", "Oven"] }, 310, 312],
    ["an empty title still takes a line", { title: "" }, 150, 152],
    ["a title wrapped onto two lines", { title: "Seventeen letters wrapped" }, 230, 232],
    [
      "a checklist entry on three lines",
      { checklist: ["a".repeat(27) + " b c".repeat(14)] },
      390,
      392,
    ],
    ["a breadcrumb of three entries", { breadcrumb: ["L1", "L2", "L3"] }, 390, 392],
  ])("%s", (_, fields, measured, height) => {
    const surface = new RecordingSurface();
    const item = ticket(fields);
    expect(drawPrintItem({ ctx: surface.context, printItem: item, isDrawingMode: false })).toBe(
      measured,
    );
    expect(surface.drawn()).toEqual([]);
    const { image } = render(item);
    expect([image.width, image.height, image.data.data.length]).toEqual([
      640,
      height,
      640 * height * 4,
    ]);
  });
});

describe("a ticket taller than a picture can be", () => {
  // A breadcrumb of 5,300 ancestors measures 424,152 pixels; 640 wide, a canvas holds 419,430.
  it.each([
    ["5,300 ancestors", 5_300, 424_152],
    ["20,000 ancestors", 20_000, 1_600_152],
  ])("is refused with its height before any canvas is sized for it: %s", (_, depth, height) => {
    const surface = new RecordingSurface();
    const breadcrumb = Array.from({ length: depth }, (_entry, level) => `Level ${level}`);
    expect(() => renderPrintItem(ticket({ breadcrumb }), undefined, () => surface)).toThrow(
      new Error(`The ticket "Title" would be ${height} pixels high, more than a picture can hold`),
    );
    expect(surface.calls.filter((call) => call.op === "resize")).toEqual([]);
  });
});

describe("what a ticket draws", () => {
  const text = (call: DrawCall) => (call.op === "fillText" ? call : null);

  it("lays out the title and the checklist with one box per entry", () => {
    const { surface } = render(ticket({ checklist: ["Plates", "Oven"] }));
    expect(surface.calls).toEqual([
      { op: "resize", width: 640, height: 150 },
      { op: "resize", width: 640, height: 312 },
      { op: "fillRect", x: 0, y: 0, w: 640, h: 312, fillStyle: "white" },
      { op: "fillText", text: "Title", x: 20, y: 50, font: "bold 70px Arial", fillStyle: "black" },
      { op: "strokeRect", x: 20, y: 114, w: 40, h: 40 },
      { op: "fillText", text: "Plates", x: 75, y: 150, font: "40px Arial", fillStyle: "black" },
      { op: "strokeRect", x: 20, y: 194, w: 40, h: 40 },
      { op: "fillText", text: "Oven", x: 75, y: 230, font: "40px Arial", fillStyle: "black" },
    ]);
  });

  it("writes one ancestor a line, top-level first, each followed by ' >'", () => {
    const { surface } = render(ticket({ breadcrumb: ["House", "Kitchen"] }));
    expect(
      surface
        .drawn()
        .map(text)
        .filter((call) => call?.font === "30px Arial"),
    ).toEqual([
      { op: "fillText", text: "House >", x: 20, y: 30, font: "30px Arial", fillStyle: "black" },
      { op: "fillText", text: "Kitchen >", x: 20, y: 110, font: "30px Arial", fillStyle: "black" },
    ]);
    expect(
      surface
        .drawn()
        .map(text)
        .find((call) => call?.text === "Title")?.y,
    ).toBe(210);
  });

  it("cuts every text to 100 before wrapping, the breadcrumb's ' >' after the cut", () => {
    const long = "abcd ".repeat(30);
    const { surface } = render(ticket({ breadcrumb: [long], title: long, checklist: [long] }));
    const drawnIn = (font: string) =>
      surface
        .drawn()
        .map(text)
        .filter((call) => call?.font === font)
        .map((call) => call?.text)
        .join(" ");
    const cut = long.slice(0, 97) + "...";
    expect(drawnIn("30px Arial")).toBe(cut + " >");
    expect(drawnIn("bold 70px Arial")).toBe(cut);
    expect(drawnIn("40px Arial")).toBe(cut);
  });

  it("puts a wrapped entry's box beside its first line only and advances 80 a line", () => {
    const entry = "a".repeat(27) + " b c".repeat(14);
    const { surface } = render(ticket({ checklist: [entry, "Next"] }));
    const checklist = surface
      .drawn()
      .filter(
        (call) =>
          call.op === "strokeRect" || (call.op === "fillText" && call.font === "40px Arial"),
      );
    expect(checklist.map((call) => [call.op, call.y])).toEqual([
      ["strokeRect", 114],
      ["fillText", 150],
      ["fillText", 230],
      ["fillText", 310],
      ["strokeRect", 354],
      ["fillText", 390],
    ]);
  });

  it("differs between preview and print only in the background", () => {
    const item = ticket({ breadcrumb: ["House"], checklist: ["Plates"] });
    const print = render(item);
    const preview = render(item, "#adb5bd");
    const withoutBackground = (calls: readonly DrawCall[]) =>
      calls.filter((call) => call.op !== "fillRect");
    expect(withoutBackground(preview.surface.calls)).toEqual(
      withoutBackground(print.surface.calls),
    );
    expect(preview.surface.calls[2]).toMatchObject({ op: "fillRect", fillStyle: "#adb5bd" });
    expect(print.surface.calls[2]).toMatchObject({ op: "fillRect", fillStyle: "white" });
    expect(preview.image.height).toBe(print.image.height);
  });

  it.each<[string, () => RecordingSurface | null]>([
    ["a surface without a 2D context", () => new RecordingSurface(false)],
    ["no surface at all", () => null],
  ])("fails on %s", (_, createSurface) => {
    expect(() => renderPrintItem(ticket({}), "white", createSurface)).toThrow(
      new Error("Could not create canvas context"),
    );
  });
});

describe("wrapText", () => {
  // Ten pixels a character.
  const ctx = { measureText: (text: string) => ({ width: text.length * 10 }) as TextMetrics };
  it.each<[string, string, number, string[]]>([
    ["an empty text gives one empty line", "", 100, [""]],
    ["words that fit stay on one line", "aaaa bbbb", 100, ["aaaa bbbb"]],
    ["a line exactly at the width breaks", "aaaa bbbbb", 100, ["aaaa", "bbbbb"]],
    ["a double blank keeps its empty word", "a  b", 100, ["a  b"]],
    ["and breaks after the empty word", "a  b", 30, ["a ", "b"]],
    [
      "an over-wide word stands alone",
      "tiny enormousword tiny",
      60,
      ["tiny", "enormousword", "tiny"],
    ],
    ["only blanks break", "a-b\tc/d-e-f-g-h-i", 50, ["a-b\tc/d-e-f-g-h-i"]],
  ])("%s", (_, input, width, expected) => {
    expect(wrapText(ctx, input, width)).toEqual(expected);
  });

  it("measures in the context's current font", () => {
    const surface = new RecordingSurface();
    surface.context.font = "bold 70px Arial";
    expect(characterWidth(surface.context.font)).toBe(35);
    expect(wrapText(surface.context, "a".repeat(9) + " " + "b".repeat(7), 600)).toHaveLength(1);
    expect(wrapText(surface.context, "a".repeat(9) + " " + "b".repeat(8), 600)).toHaveLength(2);
  });
});
