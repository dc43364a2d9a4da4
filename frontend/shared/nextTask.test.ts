import { afterEach, describe, expect, it, vi } from "vitest";
import { backgroundTurn, turnsEvery } from "./nextTask";

/**
 * Runs pieces of the given sizes on a fake clock, each costing its size times `unitCost` ms, with a
 * turn asked for before each; answers how many pieces each stretch between the page's turns held
 * and the longest time a stretch held the page.
 */
async function slices(sizes: number[], unitCost: number, budget: number) {
  let clock = 0;
  const held: number[] = [];
  const pieces: number[] = [0];
  let stretchStart = 0;
  const between = turnsEvery(
    budget,
    () => {
      held.push(clock - stretchStart);
      pieces.push(0);
      clock += 1;
      stretchStart = clock;
      return Promise.resolve();
    },
    () => clock,
  );
  for (const size of sizes) {
    await between(size);
    clock += size * unitCost;
    pieces[pieces.length - 1] += 1;
  }
  held.push(clock - stretchStart);
  return { pieces, longest: Math.max(...held) };
}

describe("turnsEvery", () => {
  it.each([
    {
      name: "fills each slice with as many even pieces as fit in it",
      sizes: [1, 1, 1, 1, 1, 1, 1],
      unitCost: 15,
      pieces: [3, 3, 1],
      longest: 45,
    },
    {
      name: "ends a slice before a dear piece rather than after it",
      sizes: [1, 1, 1, 4, 1, 1],
      unitCost: 10,
      pieces: [3, 2, 1],
      longest: 50,
    },
    {
      name: "lets the first piece run alone when nothing is known of its cost",
      sizes: [6, 1, 1],
      unitCost: 10,
      pieces: [1, 2],
      longest: 60,
    },
    {
      name: "gives a piece dearer than the whole slice a slice of its own",
      sizes: [1, 8, 1],
      unitCost: 10,
      pieces: [1, 1, 1],
      longest: 80,
    },
    {
      name: "takes no turn for work that fits in one slice",
      sizes: [2, 0, 2],
      unitCost: 12,
      pieces: [3],
      longest: 48,
    },
  ])("$name", async ({ sizes, unitCost, pieces, longest }) => {
    expect(await slices(sizes, unitCost, 50)).toEqual({ pieces, longest });
  });

  it("holds the page no longer than its budget once the pieces' cost is known", async () => {
    // Tickets of one to five lines in a jumbled order, as a print of mixed folders gives.
    const sizes = Array.from({ length: 60 }, (_, at) => 1 + ((at * 7) % 5));
    const { longest } = await slices(sizes, 9, 50);
    expect(longest).toBeLessThanOrEqual(50);
  });
});

describe("backgroundTurn", () => {
  afterEach(() => vi.useRealTimers());

  // The last input's time against the clock when the turn is asked for, and when it comes.
  it.each([
    { name: "comes at the next timer long after an input", inputAgo: 10_000, comesAfter: 0 },
    { name: "waits out the quiet after a recent input", inputAgo: 40, comesAfter: 80 },
    { name: "waits the whole quiet after an input at that moment", inputAgo: 0, comesAfter: 120 },
  ])("$name", async ({ inputAgo, comesAfter }) => {
    vi.useFakeTimers();
    const start = Date.now();
    let came: number | null = null;
    void backgroundTurn(120, () => start - inputAgo, Date.now).then(() => (came = Date.now()));
    await vi.advanceTimersByTimeAsync(comesAfter === 0 ? 0 : comesAfter - 1);
    if (comesAfter > 0) expect(came).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(came).toBe(start + comesAfter);
  });

  it("waits again for an input that comes while it waits", async () => {
    vi.useFakeTimers();
    const start = Date.now();
    let lastInput = start;
    let came: number | null = null;
    void backgroundTurn(120, () => lastInput, Date.now).then(() => (came = Date.now()));
    await vi.advanceTimersByTimeAsync(100);
    lastInput = Date.now();
    await vi.advanceTimersByTimeAsync(119);
    expect(came).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(came).toBe(start + 220);
  });
});
