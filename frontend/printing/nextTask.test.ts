import { describe, expect, it } from "vitest";
import { turnsEvery } from "./nextTask";

describe("turnsEvery", () => {
  it("gives the page a turn only once the work has held it for the time given", async () => {
    let clock = 0;
    let turns = 0;
    const between = turnsEvery(
      50,
      () => {
        turns += 1;
        return Promise.resolve();
      },
      () => clock,
    );
    const seen: number[] = [];
    for (const at of [10, 49, 50, 60, 99, 130, 131]) {
      clock = at;
      await between();
      seen.push(turns);
    }
    expect(seen).toEqual([0, 0, 1, 1, 1, 2, 2]);
  });
});
