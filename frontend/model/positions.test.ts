import { describe, expect, it } from "vitest";
import { generateId } from "./ids";
import {
  compareByPosition,
  generatePositions,
  generatePositionsAfter,
  generatePositionsBefore,
  generatePositionsBetween,
  orderKeyBetween,
  sortByPosition,
} from "./positions";

describe("position keys", () => {
  it.each([
    ["generatePositions 3", () => generatePositions(3), ["a0", "a1", "a2"]],
    ["after a0, 3", () => generatePositionsAfter("a0", 3), ["a1", "a2", "a3"]],
    ["before a0, 3", () => generatePositionsBefore("a0", 3), ["Zx", "Zy", "Zz"]],
    ["between a0 a1, 1", () => generatePositionsBetween("a0", "a1", 1), ["a0V"]],
    ["between a0 a1, 2", () => generatePositionsBetween("a0", "a1", 2), ["a0G", "a0V"]],
    ["between a0 a1, 3", () => generatePositionsBetween("a0", "a1", 3), ["a0G", "a0V", "a0l"]],
    [
      "between a0 a1, 5",
      () => generatePositionsBetween("a0", "a1", 5),
      ["a08", "a0G", "a0V", "a0d", "a0l"],
    ],
    ["between a1 a2, 3", () => generatePositionsBetween("a1", "a2", 3), ["a1G", "a1V", "a1l"]],
    ["count 0", () => generatePositionsBetween("a1", "a1", 0), []],
  ])("%s", (_name, make, expected) => {
    expect(make()).toEqual(expected);
  });

  it.each([
    ["a9", null, "aA"],
    ["az", null, "b00"],
    ["Zz", null, "a0"],
    ["bzz", null, "c000"],
    ["z".repeat(27), null, "z".repeat(27) + "V"],
    [null, "a0", "Zz"],
    [null, "Zz", "Zy"],
    [null, "a5", "a4"],
    [null, "b00", "az"],
    [null, "a0V", "a0"],
    ["a0", "a0V", "a0G"],
    ["a0V", "a1", "a0l"],
    ["a1", "a3", "a2"],
    ["a1", "a2", "a1V"],
    ["a0", "a01", "a00V"],
    ["Zz", "a0", "ZzV"],
    ["b00", "b01", "b00V"],
    [null, null, "a0"],
  ])("one key between %s and %s is %s", (lower, upper, expected) => {
    expect(orderKeyBetween(lower, upper)).toBe(expected);
  });

  it.each([
    ["a1", "a1", "a1 >= a1"],
    ["a2", "a1", "a2 >= a1"],
    ["a10", null, "invalid order key: a10"],
    ["a", null, "invalid order key: a"],
    [null, "a", "invalid order key: a"],
    ["1a", null, "invalid order key head: 1"],
    ["-a", null, "invalid order key head: -"],
    ["", null, "invalid order key head: "],
    [null, "", "invalid order key head: "],
    ["A" + "0".repeat(26), null, "invalid order key: A" + "0".repeat(26)],
  ])("a key between %j and %j fails with %j", (lower, upper, message) => {
    expect(() => orderKeyBetween(lower, upper)).toThrow(new Error(message));
  });

  it("the count functions fail like the single key", () => {
    expect(() => generatePositionsBetween("a1", "a1", 2)).toThrow(new Error("a1 >= a1"));
    expect(() => generatePositionsAfter("", 1)).toThrow(new Error("invalid order key head: "));
  });

  it("gives the same keys for the same bounds", () => {
    expect(generatePositionsBetween("a0", "a1", 4)).toEqual(
      generatePositionsBetween("a0", "a1", 4),
    );
  });
});

describe("sibling order", () => {
  const keyed = (...keys: string[]) => keys.map((position, index) => ({ position, index }));

  it("sorts by code units: digits, then upper case, then lower case", () => {
    const sorted = sortByPosition(keyed("a0V", "Zz", "a1", "a0", "a00", "aZ", "a9"));
    expect(sorted.map((item) => item.position)).toEqual([
      "Zz",
      "a0",
      "a00",
      "a0V",
      "a1",
      "a9",
      "aZ",
    ]);
  });

  it("keeps items with equal keys in their order", () => {
    const sorted = sortByPosition(keyed("a1", "a0", "a1", "a0", "a1"));
    expect(sorted.map((item) => item.index)).toEqual([1, 3, 0, 2, 4]);
  });

  it("compares without the locale", () => {
    expect(compareByPosition({ position: "B" }, { position: "a" })).toBe(-1);
    expect(compareByPosition({ position: "a" }, { position: "B" })).toBe(1);
    expect(compareByPosition({ position: "a0" }, { position: "a0" })).toBe(0);
    expect(compareByPosition({ position: "é" }, { position: "z" })).toBe(1);
  });
});

describe("generateId", () => {
  it("makes distinct ids of the item form, many in one millisecond", () => {
    const ids = Array.from({ length: 500 }, () => generateId());
    for (const made of ids) expect(made).toMatch(/^[a-z][a-z0-9]{23}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
