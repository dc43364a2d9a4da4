import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Triggers } from "../../shared/triggers";
import { documentWith, id, item, named, run, select } from "../../testing/outline";
import { ToggleFinishedCommand } from "./ToggleFinishedCommand";

const EARLIER = new Date("2025-01-01T00:00:00Z");
const NOW = new Date("2025-03-07T18:40:00Z");

beforeEach(() => vi.useFakeTimers({ now: NOW }));
afterEach(() => vi.useRealTimers());

function items(finished: Record<string, boolean>) {
  return documentWith(
    Object.entries(finished).map(([name, done], at) => ({
      ...named(name, "a" + at),
      finished: done,
      finishedAt: done ? EARLIER : null,
    })),
  );
}

describe("toggling the finished flag of the selection", () => {
  it.each<[string, Record<string, boolean>, string[], Record<string, Date | null>]>([
    [
      "one finished and one unfinished: both finished, both stamped",
      { a: true, b: false },
      ["a", "b"],
      { a: NOW, b: NOW },
    ],
    ["all finished: all unfinished", { a: true, b: true }, ["b", "a"], { a: null, b: null }],
    ["an unfinished folder", { a: false }, ["a"], { a: NOW }],
    ["a missing id is ignored", { a: true }, ["gone", "a"], { a: null }],
  ])("%s", (_name, finished, selection, expected) => {
    const store = items(finished);
    select(store, ...selection);
    run(store, new ToggleFinishedCommand(Triggers.ToggleFinishedWithKeyboard));
    for (const [name, finishedAt] of Object.entries(expected)) {
      expect(item(store, name).finished).toBe(finishedAt !== null);
      expect(item(store, name).finishedAt).toEqual(finishedAt);
    }
    store.transactions.undo();
    for (const [name, done] of Object.entries(finished)) {
      expect(item(store, name).finished).toBe(done);
    }
  });

  it("reports a selection that names no item", () => {
    const store = items({ a: false });
    select(store, "a");
    store.ui.selection.replace([id("gone")]);
    expect(() =>
      run(store, new ToggleFinishedCommand(Triggers.ToggleFinishedWithKeyboard)),
    ).toThrow("No operations to commit, trigger: ToggleFinishedWithKeyboard");
  });
});
