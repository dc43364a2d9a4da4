import { describe, expect, it } from "vitest";
import { textHead, TOOLTIP_LENGTH, tooltipText } from "./textHead";

describe("textHead", () => {
  // A character outside the basic plane whose two halves straddle the cut.
  const straddling = "abc😀def";
  it.each([
    ["a text shorter than the cut", "Milk", 10, "Milk"],
    ["a text as long as the cut", "Milk", 4, "Milk"],
    ["a longer text", "Groceries", 4, "Groc"],
    ["a pair across the cut", straddling, 4, "abc"],
    ["a pair just before the cut", straddling, 5, "abc😀"],
  ])("cuts %s", (_, text, length, expected) => {
    expect(textHead(text, length)).toBe(expected);
  });
});

describe("tooltipText", () => {
  it.each([
    ["keeps a text of the limit", "a".repeat(TOOLTIP_LENGTH), "a".repeat(TOOLTIP_LENGTH)],
    ["cuts a longer one", "a".repeat(5_000_000), `${"a".repeat(TOOLTIP_LENGTH)}…`],
  ])("%s", (_, text, expected) => {
    expect(tooltipText(text)).toBe(expected);
  });
});
