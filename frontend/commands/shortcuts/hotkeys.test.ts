import { describe, expect, it } from "vitest";
import {
  isEditableTarget,
  keyAliases,
  matchesHotkey,
  parseHotkey,
  toHotkeyList,
  type HotkeyEvent,
} from "./hotkeys";

function key(
  value: string,
  held: Partial<Pick<HotkeyEvent, "ctrlKey" | "shiftKey" | "altKey" | "metaKey">> = {},
): HotkeyEvent {
  return { key: value, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...held };
}

describe("parseHotkey", () => {
  it.each([
    ["meta+shift+z", ["meta", "shift"], "Z"],
    ["ctrl+enter", ["ctrl"], "Enter"],
    ["esc", [], "Escape"],
    ["space", [], " "],
    ["cmd+option+k", ["alt", "meta"], "K"],
    ["shift", ["shift"], ""],
    ["ctrl+control+a", ["ctrl"], "A"],
    ["a+b", [], "B"],
    ["Shift+Ctrl+Alt+Command+X", ["alt", "ctrl", "meta", "shift"], "X"],
    [" ctrl + home ", ["ctrl"], "Home"],
    ["return", [], "Enter"],
    ["del", [], "Delete"],
    ["f12", [], "F12"],
    ["capslock", [], "capslock"],
    ["any", [], "any"],
    ["ctrl++", ["ctrl"], ""],
  ])("%j gives %j and %j", (combination, modifiers, parsedKey) => {
    expect(parseHotkey(combination)).toEqual({
      modifiers,
      key: parsedKey,
      originalKey: combination,
    });
  });

  it("knows the 42 names", () => {
    expect(Object.keys(keyAliases)).toHaveLength(42);
  });

  it("lists a string as one combination and copies a list", () => {
    const list = ["a", "b+c"];
    expect(toHotkeyList("ctrl+a,ctrl+b")).toEqual(["ctrl+a,ctrl+b"]);
    expect(toHotkeyList(list)).toEqual(list);
    expect(toHotkeyList(list)).not.toBe(list);
  });
});

describe("matchesHotkey", () => {
  it.each([
    ["meta+z", key("z", { metaKey: true, shiftKey: true }), false],
    ["meta+shift+z", key("z", { metaKey: true, shiftKey: true }), true],
    ["meta+shift+z", key("Z", { metaKey: true, shiftKey: true }), true],
    ["a", key("A", { shiftKey: true }), false],
    ["a", key("a", { ctrlKey: true }), false],
    ["a", key("a"), true],
    ["delete", key("Delete"), true],
    ["delete", key("Backspace"), false],
    ["space", key(" "), true],
    ["ctrl+y", key("y", { ctrlKey: true }), true],
    ["ctrl+y", key("y", { ctrlKey: true, metaKey: true }), false],
    ["ctrl+shift+z", key("Z", { ctrlKey: true }), false],
    ["capslock", key("CapsLock"), true],
    ["f1", key("F1"), true],
    ["shift", key("Shift", { shiftKey: true }), false],
    ["ctrl+arrowup", key("ArrowUp", { ctrlKey: true }), true],
    // The logical key decides, never the physical one.
    ["ctrl+c", { ...key("с", { ctrlKey: true }), code: "KeyC" }, false],
  ])("%j against %j: %j", (combination, event, expected) => {
    expect(matchesHotkey(event, parseHotkey(combination))).toBe(expected);
  });
});

describe("isEditableTarget", () => {
  it.each([
    [{ isContentEditable: true, tagName: "DIV" }, true],
    [{ isContentEditable: false, tagName: "INPUT" }, true],
    [{ isContentEditable: false, tagName: "TEXTAREA" }, true],
    [{ isContentEditable: false, tagName: "BUTTON" }, false],
    [null, false],
  ])("%j: %j", (target, expected) => {
    expect(isEditableTarget(target as EventTarget | null)).toBe(expected);
  });
});
