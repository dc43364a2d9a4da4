import { describe, expect, it } from "vitest";
import table from "../../tests/shared/home_scrub_cases.json";
import { withoutHome } from "./withoutHome";

describe("the home folder in a report", () => {
  it.each(table.cases)(
    "with the home $home, writes $text as $scrubbed",
    ({ home, text, scrubbed }) => {
      const event = { message: text, exception: { values: [{ value: text, frames: [text, 1] }] } };
      expect(withoutHome(event, home)).toEqual({
        message: scrubbed,
        exception: { values: [{ value: scrubbed, frames: [scrubbed, 1] }] },
      });
    },
  );

  it("leaves the event it was given as it was", () => {
    const event = { message: "/home/alice/x", level: "error", count: 2, missing: null };
    const copy = structuredClone(event);
    expect(withoutHome(event, "/home/alice")).toEqual({ ...copy, message: "~/x" });
    expect(event).toEqual(copy);
  });
});
