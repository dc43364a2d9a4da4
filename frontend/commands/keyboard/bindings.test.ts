import { describe, expect, it, vi } from "vitest";
import type { AnyCommand } from "../Command";
import { HotkeyTable } from "../shortcuts/HotkeyTable";
import type { HotkeyEvent } from "../shortcuts/hotkeys";
import { parseHotkey } from "../shortcuts/hotkeys";
import { bindingKeys, createBoundCommand, keyBindings } from "./bindings";

// # | trigger | command | macOS | elsewhere | preventDefault | in editables | parameters
const TABLE: Array<[string, string, string, string, boolean, boolean, unknown]> = [
  ["SelectAllWithKeyboard", "SelectAllCommand", "meta+a", "ctrl+a", false, false, undefined],
  ["UndoWithKeyboard", "UndoCommand", "meta+z", "ctrl+z", true, false, undefined],
  ["RedoWithKeyboard", "RedoCommand", "meta+shift+z", "ctrl+y", true, false, undefined],
  ["SelectFirstWithKeyboard", "SelectFirstCommand", "home", "home", false, false, undefined],
  ["SelectLastWithKeyboard", "SelectLastCommand", "end", "end", false, false, undefined],
  ["DeleteWithKeyboard", "DeleteCommand", "delete", "delete", false, false, undefined],
  [
    "ToggleFinishedWithKeyboard",
    "ToggleFinishedCommand",
    "space",
    "space",
    false,
    false,
    undefined,
  ],
  [
    "NavigateDownWithKeyboard",
    "NavigateDownCommand",
    "arrowdown",
    "arrowdown",
    false,
    false,
    undefined,
  ],
  ["NavigateUpWithKeyboard", "NavigateUpCommand", "arrowup", "arrowup", false, false, undefined],
  [
    "NavigateRightWithKeyboard",
    "NavigateRightCommand",
    "arrowright",
    "arrowright",
    false,
    false,
    undefined,
  ],
  [
    "NavigateLeftWithKeyboard",
    "NavigateLeftCommand",
    "arrowleft",
    "arrowleft",
    false,
    false,
    undefined,
  ],
  [
    "ExtendSelectionDownWithKeyboard",
    "ExtendSelectionDownCommand",
    "shift+arrowdown",
    "shift+arrowdown",
    false,
    false,
    undefined,
  ],
  [
    "ExtendSelectionUpWithKeyboard",
    "ExtendSelectionUpCommand",
    "shift+arrowup",
    "shift+arrowup",
    false,
    false,
    undefined,
  ],
  ["CancelDragWithEsc", "CancelDragCommand", "esc", "esc", false, false, undefined],
  [
    "MoveSelectionUpWithKeyboard",
    "MoveSelectionUpCommand",
    "meta+arrowup",
    "ctrl+arrowup",
    false,
    false,
    undefined,
  ],
  [
    "MoveSelectionDownWithKeyboard",
    "MoveSelectionDownCommand",
    "meta+arrowdown",
    "ctrl+arrowdown",
    false,
    false,
    undefined,
  ],
  [
    "MoveSelectionFirstWithKeyboard",
    "MoveSelectionFirstCommand",
    "meta+home",
    "ctrl+home",
    false,
    false,
    undefined,
  ],
  [
    "MoveSelectionLastWithKeyboard",
    "MoveSelectionLastCommand",
    "meta+end",
    "ctrl+end",
    false,
    false,
    undefined,
  ],
  [
    "EnterEditWithKeyboard",
    "EnterEditCommand",
    "enter",
    "enter",
    true,
    false,
    { trigger: "ENTER_SELECTED_ITEM" },
  ],
  [
    "EnterEditWithKeyboardAlt",
    "EnterEditCommand",
    "f2",
    "f2",
    false,
    false,
    { trigger: "ENTER_SELECTED_ITEM" },
  ],
  ["CreateItemWithKeyboard", "CreateItemCommand", "insert", "insert", false, false, {}],
  [
    "CreateChildWithKeyboard",
    "CreateChildItemCommand",
    "meta+enter",
    "ctrl+enter",
    false,
    true,
    {},
  ],
  [
    "DuplicateSelectionWithKeyboard",
    "DuplicateSelectionCommand",
    "meta+d",
    "ctrl+d",
    true,
    true,
    undefined,
  ],
  ["CopyWithKeyboard", "CopyCommand", "meta+c", "ctrl+c", true, false, undefined],
  ["PasteWithKeyboard", "PasteCommand", "meta+v", "ctrl+v", true, false, {}],
  ["CutWithKeyboard", "CutCommand", "meta+x", "ctrl+x", true, false, undefined],
  ["OpenPrintDialogWithKeyboard", "OpenPrintDialogCommand", "meta+p", "ctrl+p", true, false, {}],
  ["ToggleHelpWithKeyboard", "ToggleHelpCommand", "f1", "f1", true, false, undefined],
];

describe("the key bindings", () => {
  it("are the 28 rows in declaration order", () => {
    expect(keyBindings).toHaveLength(28);
    expect(
      keyBindings.map((entry) => {
        const command = createBoundCommand(entry);
        return [
          entry.trigger.name,
          command.constructor.name,
          bindingKeys(entry, true),
          bindingKeys(entry, false),
          entry.options.preventDefault === true,
          entry.options.enableOnContentEditable === true,
          command.params,
        ];
      }),
    ).toEqual(TABLE);
  });

  it("create each command with the binding's own trigger and a parameter record of its own", () => {
    for (const entry of keyBindings) {
      const first = createBoundCommand(entry);
      expect(first.trigger).toBe(entry.trigger);
      if (first.params !== undefined)
        expect(first.params).not.toBe(createBoundCommand(entry).params);
    }
  });

  it.each([true, false])("never share a combination (macOS %j)", (mac) => {
    const keys = keyBindings.map((entry) => bindingKeys(entry, mac));
    expect(new Set(keys).size).toBe(keys.length);
  });
});

type Held = Partial<Pick<HotkeyEvent, "ctrlKey" | "shiftKey" | "altKey" | "metaKey">>;

/** The bindings of one platform in a table, each recording the command it would run. */
function installed(mac: boolean) {
  const table = new HotkeyTable();
  const ran: AnyCommand[] = [];
  for (const entry of keyBindings) {
    table.register(
      bindingKeys(entry, mac),
      () => ran.push(createBoundCommand(entry)),
      entry.options,
    );
  }
  const press = (key: string, held: Held = {}, target?: EventTarget) => {
    ran.length = 0;
    const preventDefault = vi.fn();
    table.dispatch({
      key,
      ctrlKey: false,
      shiftKey: false,
      altKey: false,
      metaKey: false,
      ...held,
      target,
      preventDefault,
    });
    return {
      names: ran.map((command) => command.trigger.name),
      prevented: preventDefault.mock.calls.length > 0,
    };
  };
  return press;
}

describe("keys on each platform", () => {
  it.each<[string, boolean, string, Held, string[], boolean]>([
    ["Ctrl+Y redoes on Linux", false, "y", { ctrlKey: true }, ["RedoWithKeyboard"], true],
    [
      "Ctrl+Shift+Z does nothing on Linux",
      false,
      "Z",
      { ctrlKey: true, shiftKey: true },
      [],
      false,
    ],
    ["Cmd+Y does nothing on Linux", false, "y", { metaKey: true }, [], false],
    [
      "Cmd+Shift+Z redoes on macOS",
      true,
      "z",
      { metaKey: true, shiftKey: true },
      ["RedoWithKeyboard"],
      true,
    ],
    ["Ctrl+Y does nothing on macOS", true, "y", { ctrlKey: true }, [], false],
    ["Ctrl+Z does nothing on macOS", true, "z", { ctrlKey: true }, [], false],
    ["Cmd+Z undoes on macOS", true, "z", { metaKey: true }, ["UndoWithKeyboard"], true],
    ["Ctrl+Z undoes on Linux", false, "z", { ctrlKey: true }, ["UndoWithKeyboard"], true],
    [
      "Ctrl+Arrow moves on Linux",
      false,
      "ArrowUp",
      { ctrlKey: true },
      ["MoveSelectionUpWithKeyboard"],
      false,
    ],
    ["Super+Arrow does nothing on Linux", false, "ArrowUp", { metaKey: true }, [], false],
    ["Space toggles, its default kept", false, " ", {}, ["ToggleFinishedWithKeyboard"], false],
    ["Enter edits, its default suppressed", false, "Enter", {}, ["EnterEditWithKeyboard"], true],
    [
      "F2 edits with its own trigger, its default kept",
      false,
      "F2",
      {},
      ["EnterEditWithKeyboardAlt"],
      false,
    ],
    ["Shift+Enter is nothing", false, "Enter", { shiftKey: true }, [], false],
    ["Escape cancels a drag", false, "Escape", {}, ["CancelDragWithEsc"], false],
    ["Backspace is not Delete", false, "Backspace", {}, [], false],
    [
      "Ctrl+Shift+ArrowDown is nothing",
      false,
      "ArrowDown",
      { ctrlKey: true, shiftKey: true },
      [],
      false,
    ],
    ["Ctrl+N has no binding", false, "n", { ctrlKey: true }, [], false],
  ])("%s", (_name, mac, key, held, names, prevented) => {
    expect(installed(mac)(key, held)).toEqual({ names, prevented });
  });
});

describe("keys in the inline editor", () => {
  const editor = { isContentEditable: true, tagName: "DIV" } as unknown as EventTarget;

  it.each([true, false])("only Create child and Duplicate fire there (macOS %j)", (mac) => {
    const press = installed(mac);
    const fired: string[] = [];
    for (const entry of keyBindings) {
      const { key, modifiers } = parseHotkey(bindingKeys(entry, mac));
      const held: Held = {
        ctrlKey: modifiers.includes("ctrl"),
        metaKey: modifiers.includes("meta"),
        shiftKey: modifiers.includes("shift"),
      };
      const outcome = press(key, held, editor);
      fired.push(...outcome.names);
      const expectPrevented = entry.trigger.name === "DuplicateSelectionWithKeyboard";
      if (outcome.names.length > 0) expect(outcome.prevented).toBe(expectPrevented);
      else expect(outcome.prevented).toBe(false);
    }
    expect(fired).toEqual(["CreateChildWithKeyboard", "DuplicateSelectionWithKeyboard"]);
  });
});
