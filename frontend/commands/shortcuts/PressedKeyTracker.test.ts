// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { PressedKeyTracker, isHotkeyPressed, pressedKeyTracker } from "./PressedKeyTracker";

type Step = ["down" | "up", string, string, string[]?] | ["blur"] | ["focus"];

const FLAG: Record<string, keyof KeyboardEventInit> = {
  ctrl: "ctrlKey",
  shift: "shiftKey",
  alt: "altKey",
  meta: "metaKey",
};

function play(steps: Step[]): void {
  for (const step of steps) {
    if (step[0] === "blur" || step[0] === "focus") {
      window.dispatchEvent(new Event(step[0]));
      continue;
    }
    const [kind, keyValue, code, held = []] = step;
    const init: KeyboardEventInit = { key: keyValue, code };
    for (const modifier of held) (init as Record<string, boolean>)[FLAG[modifier]] = true;
    document.dispatchEvent(new KeyboardEvent(kind === "down" ? "keydown" : "keyup", init));
  }
}

describe("the pressed-key tracker", () => {
  it.each<[string, Step[], string[]]>([
    [
      "Shift then A",
      [
        ["down", "Shift", "ShiftLeft", ["shift"]],
        ["down", "A", "KeyA", ["shift"]],
      ],
      ["shift+ShiftLeft", "shift+KeyA"],
    ],
    ["the left Command key alone", [["down", "Meta", "MetaLeft", ["meta"]]], ["meta+MetaLeft"]],
    [
      "releasing Ctrl forgets every key pressed with it",
      [
        ["down", "Control", "ControlLeft", ["ctrl"]],
        ["down", "c", "KeyC", ["ctrl"]],
        ["down", "Shift", "ShiftLeft", ["ctrl", "shift"]],
        ["up", "Control", "ControlLeft", ["shift"]],
      ],
      [],
    ],
    [
      "releasing a plain key forgets it",
      [
        ["down", "a", "KeyA"],
        ["down", "b", "KeyB"],
        ["up", "a", "KeyA"],
      ],
      ["KeyB"],
    ],
    [
      "a key pressed before a modifier and released with it stays",
      [
        ["down", "a", "KeyA"],
        ["down", "Shift", "ShiftLeft", ["shift"]],
        ["up", "A", "KeyA", ["shift"]],
        ["up", "Shift", "ShiftLeft"],
      ],
      ["KeyA"],
    ],
    ["blur forgets everything", [["down", "Control", "ControlLeft", ["ctrl"]], ["blur"]], []],
    ["focus forgets everything", [["down", "Alt", "AltLeft", ["alt"]], ["focus"]], []],
  ])("%s", (_name, steps, expected) => {
    pressedKeyTracker.clearPressedKeys();
    play(steps);
    expect([...pressedKeyTracker.getPressedKeys()]).toEqual(expected);
  });

  it.each<[string, Step[], string, boolean]>([
    [
      "shift with Shift and Command held",
      [
        ["down", "Shift", "ShiftLeft", ["shift"]],
        ["down", "Meta", "MetaLeft", ["shift", "meta"]],
      ],
      "shift",
      true,
    ],
    ["a combination without modifiers", [], "a", true],
    ["ctrl with nothing held", [], "ctrl", false],
    [
      "ctrl+shift with Ctrl only",
      [["down", "Control", "ControlLeft", ["ctrl"]]],
      "ctrl+shift",
      false,
    ],
    [
      "meta after a refocus, the key still down",
      [["down", "Meta", "MetaLeft", ["meta"]], ["blur"], ["focus"]],
      "meta",
      false,
    ],
    [
      "ctrl after Ctrl was released",
      [
        ["down", "Control", "ControlRight", ["ctrl"]],
        ["up", "Control", "ControlRight"],
      ],
      "ctrl",
      false,
    ],
  ])("isHotkeyPressed: %s", (_name, steps, combination, expected) => {
    pressedKeyTracker.clearPressedKeys();
    play(steps);
    expect(isHotkeyPressed(combination)).toBe(expected);
  });

  it("answers true when one combination of a list is held", () => {
    pressedKeyTracker.clearPressedKeys();
    play([["down", "Shift", "ShiftLeft", ["shift"]]]);
    expect(isHotkeyPressed(["ctrl", "shift"])).toBe(true);
  });

  it("notifies its listeners after each change, until removed", () => {
    const tracker = new PressedKeyTracker();
    const listener = vi.fn();
    const remove = tracker.addListener(listener);
    tracker.keyDown({
      key: "a",
      code: "KeyA",
      ctrlKey: false,
      shiftKey: false,
      altKey: false,
      metaKey: false,
    });
    tracker.clearPressedKeys();
    expect(listener).toHaveBeenCalledTimes(2);
    remove();
    tracker.clearPressedKeys();
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it("gives a copy of its keys", () => {
    pressedKeyTracker.clearPressedKeys();
    play([["down", "a", "KeyA"]]);
    pressedKeyTracker.getPressedKeys().clear();
    expect(pressedKeyTracker.getPressedKeys().size).toBe(1);
  });
});
