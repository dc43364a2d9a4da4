import { eventModifiers, parseHotkey, toHotkeyList, type HotkeyEvent } from "./hotkeys";

const MODIFIER_CODES: ReadonlySet<string> = new Set([
  "ShiftLeft",
  "ShiftRight",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "MetaLeft",
  "MetaRight",
]);

// Tested in this order: "control" must not be read as "ctrl" by a later, looser test.
const RELEASED_MODIFIER: ReadonlyArray<readonly [string, string]> = [
  ["shift", "shift"],
  ["control", "ctrl"],
  ["alt", "alt"],
  ["meta", "meta"],
];

type KeyEventLike = Pick<HotkeyEvent, "ctrlKey" | "shiftKey" | "altKey" | "metaKey" | "key"> & {
  readonly code: string;
};

/** "ctrl+", "shift+", "alt+", "meta+" for the flags held, in that order, then the physical code. */
export function pressedKeyString(event: KeyEventLike): string {
  return eventModifiers(event)
    .map((modifier) => modifier + "+")
    .join("")
    .concat(event.code);
}

/** Follows the keys held down, from keyboard events only, for mouse gestures that need a modifier. */
export class PressedKeyTracker {
  private readonly pressedKeys = new Set<string>();
  private readonly listeners = new Set<() => void>();

  constructor() {
    this.initializeEventListeners();
  }

  initializeEventListeners(): void {
    if (typeof document === "undefined" || typeof window === "undefined") return;
    document.addEventListener("keydown", (event) => this.keyDown(event));
    document.addEventListener("keyup", (event) => this.keyUp(event));
    window.addEventListener("blur", () => this.clearPressedKeys());
    window.addEventListener("focus", () => this.clearPressedKeys());
  }

  keyDown(event: KeyEventLike): void {
    this.pressedKeys.add(pressedKeyString(event));
    this.notifyListeners();
  }

  keyUp(event: KeyEventLike): void {
    if (MODIFIER_CODES.has(event.code)) {
      const code = event.code.toLowerCase();
      const released = RELEASED_MODIFIER.find(([part]) => code.includes(part))?.[1] ?? "";
      for (const pressed of [...this.pressedKeys]) {
        if (pressed.includes(released + "+") || pressed === event.code)
          this.pressedKeys.delete(pressed);
      }
    } else {
      this.pressedKeys.delete(pressedKeyString(event));
    }
    this.notifyListeners();
  }

  getPressedKeys(): Set<string> {
    return new Set(this.pressedKeys);
  }

  clearPressedKeys(): void {
    this.pressedKeys.clear();
    this.notifyListeners();
  }

  addListener(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  notifyListeners(): void {
    for (const listener of [...this.listeners]) listener();
  }

  /** Whether every modifier of one of the combinations is held; their keys are ignored. */
  isHotkeyPressed(keys: string | readonly string[]): boolean {
    const pressed = [...this.pressedKeys];
    const held = (modifier: string) => pressed.some((entry) => entry.includes(modifier + "+"));
    return toHotkeyList(keys).some((combination) => parseHotkey(combination).modifiers.every(held));
  }
}

/** The one tracker, made when the front end starts, before any view. */
export const pressedKeyTracker = new PressedKeyTracker();

export function isHotkeyPressed(keys: string | readonly string[]): boolean {
  return pressedKeyTracker.isHotkeyPressed(keys);
}
