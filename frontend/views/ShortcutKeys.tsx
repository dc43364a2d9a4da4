import { Fragment } from "react";
import { parseHotkey, toHotkeyList } from "../commands/shortcuts/hotkeys";

function table(rows: ReadonlyArray<readonly [readonly string[], string]>): Record<string, string> {
  const byName: Record<string, string> = {};
  for (const [names, text] of rows) for (const name of names) byName[name] = text;
  return Object.freeze(byName);
}

/** Key names, as the parser gives them or in their raw spelling, and their macOS symbols. */
export const macKeySymbols = table([
  [["meta"], "⌘"],
  [["control", "ctrl"], "⌃"],
  [["shift"], "⇧"],
  [["alt", "option"], "⌥"],
  [["enter", "Enter"], "↵"],
  [["delete", "Delete"], "⌫"],
  [["escape", "Escape"], "⎋"],
  [["tab", "Tab"], "⇥"],
  [["capslock"], "⇪"],
  [[" "], "␣"],
  [["arrowup", "ArrowUp"], "↑"],
  [["arrowright", "ArrowRight"], "→"],
  [["arrowdown", "ArrowDown"], "↓"],
  [["arrowleft", "ArrowLeft"], "←"],
  [["pageup", "PageUp"], "⇞"],
  [["pagedown", "PageDown"], "⇟"],
  [["home", "Home"], "↖"],
  [["end", "End"], "↘"],
  [["help"], "?"],
  [["fn"], "Fn"],
  [["win"], "⌘"],
]);

/** The same key names as drawn on every other platform. */
export const windowsKeyNames = table([
  [["meta"], "Win"],
  [["control", "ctrl"], "Ctrl"],
  [["shift"], "Shift"],
  [["alt", "option"], "Alt"],
  [["enter", "Enter"], "Enter"],
  [["delete", "Delete"], "Del"],
  [["escape", "Escape"], "Esc"],
  [["tab", "Tab"], "Tab"],
  [["capslock"], "Caps Lock"],
  [[" "], "Space"],
  [["arrowup", "ArrowUp"], "↑"],
  [["arrowright", "ArrowRight"], "→"],
  [["arrowdown", "ArrowDown"], "↓"],
  [["arrowleft", "ArrowLeft"], "←"],
  [["pageup", "PageUp"], "Page Up"],
  [["pagedown", "PageDown"], "Page Down"],
  [["home", "Home"], "Home"],
  [["end", "End"], "End"],
  [["help"], "Help"],
  [["fn"], "Fn"],
  [["win"], "Win"],
]);

/** macOS symbols drawn at the larger size. */
export const largeKeySymbols: ReadonlySet<string> = new Set([
  "↵",
  "⌫",
  "⎋",
  "⇥",
  "⇪",
  "↑",
  "→",
  "↓",
  "←",
  "⇞",
  "⇟",
  "↖",
  "↘",
  "␣",
  "⌘",
]);

/** What a key cap shows for a key name; a name the table lacks is shown in upper case. */
export function keyCapText(keyName: string, isMac: boolean): string {
  const names = isMac ? macKeySymbols : windowsKeyNames;
  return Object.hasOwn(names, keyName) ? names[keyName] : keyName.toUpperCase();
}

export function KeyCap({ keyName, isMac }: { keyName: string; isMac: boolean }) {
  const text = keyCapText(keyName, isMac);
  const size = isMac && largeKeySymbols.has(text) ? "text-[18px]" : "text-[14px]";
  return (
    <kbd
      className={`inline-flex h-8 items-center justify-center font-mono text-app-text2 shadow-sm ${size}`}
    >
      {text}
    </kbd>
  );
}

/** A combination (the first of a list) as key caps: the modifiers in parsed order, then the key. */
export function ShortcutKeys({
  shortcut,
  isMac,
}: {
  shortcut: string | readonly string[];
  isMac: boolean;
}) {
  const [first] = toHotkeyList(shortcut);
  if (first === undefined) return null;
  const { modifiers, key } = parseHotkey(first);
  const names: string[] = [...modifiers];
  if (key !== "") names.push(key);
  return (
    <span className="inline-flex items-center">
      {names.map((name, at) => (
        <Fragment key={at}>
          {at > 0 && <span className="mx-[2px] text-app-text2">+</span>}
          <KeyCap keyName={name} isMac={isMac} />
        </Fragment>
      ))}
    </span>
  );
}
