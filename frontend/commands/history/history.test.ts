import { describe, expect, it } from "vitest";
import { ToggleHelpCommand } from "../help/ToggleHelpCommand";
import { ToggleFinishedCommand } from "../status/ToggleFinishedCommand";
import { Triggers } from "../../shared/triggers";
import { documentWith, item, named, run, select } from "../../testing/outline";
import { RedoCommand } from "./RedoCommand";
import { UndoCommand } from "./UndoCommand";

describe("undo, redo and the help toggle", () => {
  it("undo and redo follow their stacks, in any context", () => {
    const store = documentWith([named("a", "a0")]);
    const undo = new UndoCommand(Triggers.UndoWithKeyboard);
    const redo = new RedoCommand(Triggers.RedoWithKeyboard);
    expect([undo.canExecute(store), redo.canExecute(store)]).toEqual([false, false]);
    select(store, "a");
    run(store, new ToggleFinishedCommand(Triggers.ToggleFinishedWithKeyboard));
    store.ui.setPrintDialog({ isOpen: true, firstLevelItemIds: [] });
    run(store, undo);
    expect(item(store, "a").finished).toBe(false);
    expect([undo.canExecute(store), redo.canExecute(store)]).toEqual([false, true]);
    run(store, redo);
    expect(item(store, "a").finished).toBe(true);
    expect(console.log).toHaveBeenCalledWith("Trigger RedoCommand.execute");
    expect(store.transactions.undoStack).toHaveLength(1);
  });

  it.each([
    ["no document", null, false],
    ["an empty path", "", false],
    ["an open document", "/doc.vrl", true],
  ])("the help toggle with %s: %j", (_name, path, allowed) => {
    const store = documentWith([]);
    store.file.currentFile = path;
    const toggle = new ToggleHelpCommand(Triggers.ToggleHelpWithKeyboard);
    expect(toggle.canExecute(store)).toBe(allowed);
    run(store, toggle);
    expect(store.ui.showHelp).toBe(allowed);
    run(store, toggle);
    expect(store.ui.showHelp).toBe(false);
  });
});
