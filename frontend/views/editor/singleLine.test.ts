import { describe, expect, it } from "vitest";
import { pasteAllowance, toSingleLine } from "./singleLine";

describe("toSingleLine", () => {
  it.each([
    ["plain", "plain"],
    ["two  spaces", "two spaces"],
    ["line\r\nbreak", "line break"],
    ["runs\n\n\nof\r\rbreaks", "runs of breaks"],
    ["break \n and space", "break and space"],
    ["tab\tkept alone", "tab\tkept alone"],
    ["tab\t\trun", "tab run"],
    ["no-break at the end\u00a0", "no-break at the end"],
    ["inner\u00a0\u00a0no-breaks", "inner no-breaks"],
    ["thin\u2009\u2009spaces", "thin spaces"],
    ["   ", ""],
    ["\n", ""],
    ["", ""],
  ])("%j becomes %j", (text, expected) => {
    expect(toSingleLine(text)).toBe(expected);
  });
});

describe("pasteAllowance", () => {
  const text = (length: number) => "x".repeat(length);
  it.each([
    ["1200 into an empty editor", 1200, 0, 0, 1000],
    ["990 shown with 5 selected", 100, 990, 5, 15],
    ["a text typed to 1001", 10, 1001, 0, 0],
    ["exactly full", 10, 1000, 0, 0],
    ["the whole text selected", 1200, 1000, 1000, 1000],
    ["a short text", 12, 20, 0, 12],
  ])("%s", (_case, pasted, shown, selected, inserted) => {
    expect(pasteAllowance(text(pasted), shown, selected)).toHaveLength(inserted);
  });

  it.each([
    ["a pair that fits", "a😀b", 997, "a😀"],
    ["a pair cut in half", "a😀b", 998, "a"],
    ["a pair at the very end", "ab😀", 996, "ab😀"],
  ])("counts UTF-16 code units, never half a character: %s", (_case, pasted, shown, expected) => {
    expect(pasteAllowance(pasted, shown, 0)).toBe(expected);
  });
});
