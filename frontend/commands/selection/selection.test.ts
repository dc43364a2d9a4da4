import { describe, expect, it } from "vitest";
import type { SyncCommand } from "../Command";
import { Triggers } from "../../shared/triggers";
import { documentWith, id, named, run, select, selectedTexts } from "../../testing/outline";
import { ExtendSelectionDownCommand } from "./ExtendSelectionDownCommand";
import { ExtendSelectionUpCommand } from "./ExtendSelectionUpCommand";
import { NavigateDownCommand } from "./NavigateDownCommand";
import { NavigateLeftCommand } from "./NavigateLeftCommand";
import { NavigateRightCommand } from "./NavigateRightCommand";
import { NavigateUpCommand } from "./NavigateUpCommand";
import { SelectAllCommand } from "./SelectAllCommand";
import { SelectFirstCommand } from "./SelectFirstCommand";
import { SelectLastCommand } from "./SelectLastCommand";

// a, b, c, d at the top level; a holds a1 and a2.
function outline() {
  return documentWith([
    named("a", "a0"),
    named("b", "a1"),
    named("c", "a2"),
    named("d", "a3"),
    named("a1", "a0", "a"),
    named("a2", "a1", "a"),
  ]);
}

type CommandClass = new (trigger: (typeof Triggers)[keyof typeof Triggers]) => SyncCommand;

const pathTexts = (store: ReturnType<typeof outline>) =>
  store.ui.path.map((entry) => store.pool.getItemById(entry)?.text);

describe("moving and growing the selection by keyboard", () => {
  it.each<[string, string[], CommandClass, string[], string[]]>([
    ["down", ["a"], NavigateDownCommand, ["b"], ["b"]],
    ["down from the last item does not wrap", ["d"], NavigateDownCommand, ["d"], ["d"]],
    ["down from a range starts at the anchor", ["b", "c", "d"], NavigateDownCommand, ["c"], ["c"]],
    ["up", ["c"], NavigateUpCommand, ["b"], ["b"]],
    ["up from the first item does not wrap", ["a"], NavigateUpCommand, ["a"], ["a"]],
    ["down inside an open folder", ["a1"], NavigateDownCommand, ["a2"], ["a", "a2"]],
    ["right into the first child", ["a"], NavigateRightCommand, ["a1"], ["a", "a1"]],
    ["right on an item without children", ["b"], NavigateRightCommand, ["b"], ["b"]],
    ["left back to the parent", ["a2"], NavigateLeftCommand, ["a"], ["a"]],
    ["left on a top-level item", ["c"], NavigateLeftCommand, ["c"], ["c"]],
    ["first", ["c"], SelectFirstCommand, ["a"], ["a"]],
    ["last", ["b"], SelectLastCommand, ["d"], ["d"]],
    ["first inside a folder", ["a2"], SelectFirstCommand, ["a1"], ["a", "a1"]],
    ["all, the anchor first, the path kept", ["c"], SelectAllCommand, ["c", "a", "b", "d"], ["c"]],
    ["all with some selected", ["b", "d"], SelectAllCommand, ["b", "d", "a", "c"], ["b"]],
  ])("%s", (_name, selection, Command, expected, path) => {
    const store = outline();
    select(store, ...selection);
    run(store, new Command(Triggers.NavigateDownWithKeyboard));
    expect(selectedTexts(store)).toEqual(expected);
    expect(pathTexts(store)).toEqual(path);
    expect(store.transactions.undoStack).toHaveLength(0);
  });

  it.each([
    NavigateDownCommand,
    NavigateUpCommand,
    NavigateLeftCommand,
    NavigateRightCommand,
    SelectFirstCommand,
    SelectLastCommand,
    SelectAllCommand,
    ExtendSelectionDownCommand,
    ExtendSelectionUpCommand,
  ])("%o acts only on a selection", (Command) => {
    const store = outline();
    expect(new Command(Triggers.NavigateDownWithKeyboard).canExecute(store)).toBe(false);
    select(store, "a");
    expect(new Command(Triggers.NavigateDownWithKeyboard).canExecute(store)).toBe(true);
  });

  it("grows and shrinks a range step by step: Shift+Up, Shift+Up, Shift+Up, then Shift+Down", () => {
    const store = outline();
    select(store, "b", "c", "d");
    const steps: Array<[CommandClass, string[]]> = [
      [ExtendSelectionUpCommand, ["b", "c"]],
      [ExtendSelectionUpCommand, ["b"]],
      [ExtendSelectionUpCommand, ["b", "a"]],
      [ExtendSelectionUpCommand, ["b", "a"]],
      [ExtendSelectionDownCommand, ["b"]],
      [ExtendSelectionDownCommand, ["b", "c"]],
      [ExtendSelectionDownCommand, ["b", "c", "d"]],
      [ExtendSelectionDownCommand, ["b", "c", "d"]],
    ];
    for (const [Command, expected] of steps) {
      run(store, new Command(Triggers.ExtendSelectionUpWithKeyboard));
      expect(selectedTexts(store)).toEqual(expected);
    }
    expect(pathTexts(store)).toEqual(["b"]);
  });

  it.each<[string, string[], CommandClass, string[]]>([
    [
      "down onto an item already selected",
      ["a", "c", "b"],
      ExtendSelectionDownCommand,
      ["a", "b", "c"],
    ],
    [
      "down twice past a scattered one",
      ["a", "d", "b"],
      ExtendSelectionDownCommand,
      ["a", "d", "b", "c"],
    ],
    [
      "up onto an item already selected",
      ["d", "b", "c"],
      ExtendSelectionUpCommand,
      ["d", "c", "b"],
    ],
  ])("never holds an id twice: %s", (_name, selection, Command, expected) => {
    const store = outline();
    select(store, ...selection);
    run(store, new Command(Triggers.ExtendSelectionDownWithKeyboard));
    expect(selectedTexts(store)).toEqual(expected);
    run(store, new Command(Triggers.ExtendSelectionDownWithKeyboard));
    expect(new Set(store.ui.selection).size).toBe(store.ui.selection.length);
  });

  it("selects all of a long column in one change", () => {
    const records = Array.from({ length: 3000 }, (_, at) => ({
      id: id("n" + at + "x"),
      text: "n" + at,
      position: "a" + String(at).padStart(4, "0") + "V",
    }));
    const store = documentWith(records);
    select(store, "n10x");
    run(store, new SelectAllCommand(Triggers.SelectAllWithKeyboard));
    expect(store.ui.selection).toHaveLength(3000);
    expect(store.ui.selection[0]).toBe(id("n10x"));
    expect(store.ui.selection[1]).toBe(id("n0x"));
  });
});
