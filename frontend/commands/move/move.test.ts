import { describe, expect, it } from "vitest";
import { Triggers } from "../../shared/triggers";
import {
  childTexts,
  documentWith,
  item,
  named,
  run,
  select,
  selectedTexts,
} from "../../testing/outline";
import { MoveSelectionDownCommand } from "./MoveSelectionDownCommand";
import { MoveSelectionFirstCommand } from "./MoveSelectionFirstCommand";
import { MoveSelectionLastCommand } from "./MoveSelectionLastCommand";
import { MoveSelectionUpCommand } from "./MoveSelectionUpCommand";

const MOVES = {
  up: [MoveSelectionUpCommand, Triggers.MoveSelectionUpWithKeyboard],
  down: [MoveSelectionDownCommand, Triggers.MoveSelectionDownWithKeyboard],
  first: [MoveSelectionFirstCommand, Triggers.MoveSelectionFirstWithKeyboard],
  last: [MoveSelectionLastCommand, Triggers.MoveSelectionLastWithKeyboard],
} as const;

function column() {
  return documentWith([named("a", "a0"), named("b", "a1"), named("c", "a2"), named("d", "a3")]);
}

describe("moving the selection", () => {
  it.each<[string, keyof typeof MOVES, string[], string[]]>([
    ["down one step", "down", ["b"], ["a", "c", "b", "d"]],
    ["down onto the last place", "down", ["c"], ["a", "b", "d", "c"]],
    ["up one step", "up", ["c"], ["a", "c", "b", "d"]],
    ["up onto the first place", "up", ["b"], ["b", "a", "c", "d"]],
    [
      "a scattered selection down, past the item after its last",
      "down",
      ["a", "c"],
      ["b", "d", "a", "c"],
    ],
    ["a scattered selection up, closing the gap", "up", ["d", "b"], ["b", "d", "a", "c"]],
    ["to the top", "first", ["c"], ["c", "a", "b", "d"]],
    ["to the bottom", "last", ["b"], ["a", "c", "d", "b"]],
    ["a range to the top, in position order", "first", ["d", "b"], ["b", "d", "a", "c"]],
    ["a range to the bottom", "last", ["a", "c"], ["b", "d", "a", "c"]],
  ])("%s", (_name, move, selection, expected) => {
    const store = column();
    select(store, ...selection);
    const [Command, trigger] = MOVES[move];
    run(store, new Command(trigger));
    expect(childTexts(store)).toEqual(expected);
    expect(selectedTexts(store)).toEqual(selection);
    expect(store.transactions.undoStack).toHaveLength(1);
    store.transactions.undo();
    expect(childTexts(store)).toEqual(["a", "b", "c", "d"]);
  });

  it.each<[keyof typeof MOVES, string[], string]>([
    ["down", ["d"], "MoveSelectionDownWithKeyboard"],
    ["down", ["c", "d"], "MoveSelectionDownWithKeyboard"],
    ["up", ["a"], "MoveSelectionUpWithKeyboard"],
  ])("%s of %j changes nothing and says so", (move, selection, trigger) => {
    const store = column();
    select(store, ...selection);
    const [Command, given] = MOVES[move];
    expect(() => run(store, new Command(given))).toThrow(
      "No operations to commit, trigger: " + trigger,
    );
    expect(childTexts(store)).toEqual(["a", "b", "c", "d"]);
  });

  it("gives an item already first a new key before its own", () => {
    const store = column();
    select(store, "a");
    run(store, new MoveSelectionFirstCommand(Triggers.MoveSelectionFirstWithKeyboard));
    expect(item(store, "a").position).toBe("Zz");
    expect(store.transactions.undoStack).toHaveLength(1);
  });

  it("moves inside a folder and keeps the parents", () => {
    const store = documentWith([named("f", "a0"), named("x", "a0", "f"), named("y", "a1", "f")]);
    select(store, "y");
    run(store, new MoveSelectionUpCommand(Triggers.MoveSelectionUpWithKeyboard));
    expect(childTexts(store, "f")).toEqual(["y", "x"]);
    expect(childTexts(store)).toEqual(["f"]);
  });
});
