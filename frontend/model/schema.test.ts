import { describe, expect, it } from "vitest";
import { documentCheck, itemDataCheck } from "./schema";
import { id } from "../testing/testSupport";
import { validate } from "./validation";

const record = (extra: Record<string, unknown> = {}) => ({
  id: id("a"),
  parent_id: "root",
  position: "a0",
  ...extra,
});

describe("the document check", () => {
  it.each([
    ["a record with the three required keys", [record()], true],
    ["an empty document", [], true],
    ["a record with dates and extra keys", [record({ createdAt: new Date(0), x: { y: 1 } })], true],
    ["a record whose id begins with a digit", [record({ id: "1".padEnd(24, "a") })], true],
    ["a record without position", [{ id: id("a"), parent_id: "root" }], false],
    ["a date that is a text", [record({ updatedAt: "2025-03-01T14:05:09.120Z" })], false],
    ["an invalid date", [record({ updatedAt: new Date(Number.NaN) })], false],
    ["a trashed flag of null", [record({ trashed: null })], false],
    ["null in place of a record", [null], false],
  ])("accepts %s: %s", (_name, value, expected) => {
    expect(documentCheck.Check(value)).toBe(expected);
  });

  it("lists a missing key first as a missing property, with its path", () => {
    const [first] = documentCheck.Errors([{ id: id("a"), parent_id: "root" }]);
    expect(first).toMatchObject({ path: "/0/position", message: "Expected required property" });
  });

  it.each([
    [{ id: 5, parent_id: "root", position: "a0" }, "/id", "Expected string"],
    [record({ id: "A".padEnd(24, "0") }), "/id", "Expected string to match 'cuid2' format"],
    [record({ finished: "yes" }), "/finished", "Expected boolean"],
    [record({ createdAt: "yesterday" }), "/createdAt", "Expected union value"],
    [[], "", "Expected object"],
  ])("words the failure of %j at %s as %j", (value, path, message) => {
    expect(itemDataCheck.Errors(value)[0]).toMatchObject({ path, message });
  });

  it("calls a document that is no list an array failure", () => {
    expect(documentCheck.Errors({})[0].message).toBe("Expected array");
  });

  it("turns date texts into dates, keeping other keys, and fails on what gives no date", () => {
    const [converted] = documentCheck.Encode([
      record({ finishedAt: "2025-03-01T14:05:09.120Z", trashedAt: null, extra: "kept" }),
    ]) as Array<Record<string, unknown>>;
    expect(converted.finishedAt).toEqual(new Date(Date.UTC(2025, 2, 1, 14, 5, 9, 120)));
    expect(converted.trashedAt).toBeNull();
    expect(converted.extra).toBe("kept");
    expect(() => documentCheck.Encode([record({ createdAt: "yesterday" })])).toThrow(
      "The encoded value does not match the expected schema",
    );
  });

  it("names every error of a refused value in its message", () => {
    const [error] = validate(documentCheck, [record({ finished: 1, text: 2 })]);
    const listed = JSON.parse((error as Error).message.slice("Validation failed: ".length));
    expect(listed.map((entry: { path: string }) => entry.path)).toEqual(["/0/text", "/0/finished"]);
  });
});
