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

  it("keeps what is not plain data as it is, and ends at a cycle", () => {
    class Scope {
      constructor(readonly path: string) {}
    }
    const scope = new Scope("/home/alice/x");
    const looped: Record<string, unknown> = { message: "/home/alice/y" };
    looped.self = looped;
    const scrubbed = withoutHome({ sdkProcessingMetadata: { scope }, looped }, "/home/alice");
    expect(scrubbed.sdkProcessingMetadata.scope).toBe(scope);
    expect(scrubbed.looped.message).toBe("~/y");
    expect(scrubbed.looped.self).toBe(looped);
  });

  it("leaves the event it was given as it was", () => {
    const event = { message: "/home/alice/x", level: "error", count: 2, missing: null };
    const copy = structuredClone(event);
    expect(withoutHome(event, "/home/alice")).toEqual({ ...copy, message: "~/x" });
    expect(event).toEqual(copy);
  });
});
