import { describe, expect, it } from "vitest";
import { connectorPath, connectorPoints, gradientVector } from "./connectorGeometry";

describe("path connector geometry", () => {
  const container = { left: 10, right: 1410, top: 20, height: 800 };

  it("joins the start row's right edge to the end row's left edge at their middles", () => {
    const start = { left: 40, right: 359, top: 102.5, height: 35 };
    const end = { left: 390, right: 700, top: 42.5, height: 35 };
    const points = connectorPoints(start, end, container);
    expect(points).toEqual({ startX: 348, startY: 100, endX: 380, endY: 40 });
    expect(connectorPath(points)).toBe("M 348 100 C 364 100, 364 40, 380 40");
  });

  it.each([
    ["level", 100, 104, { x1: 348, y1: 100, x2: 380, y2: 110 }],
    ["level upwards", 100, 95.5, { x1: 348, y1: 100, x2: 380, y2: 110 }],
    ["5 apart", 100, 105, { x1: 348, y1: 100, x2: 380, y2: 105 }],
    ["far apart", 100, 40, { x1: 348, y1: 100, x2: 380, y2: 40 }],
  ])("gradient vector of a %s line", (_case, startY, endY, expected) => {
    expect(gradientVector({ startX: 348, startY, endX: 380, endY })).toEqual(expected);
  });
});
