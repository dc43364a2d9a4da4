// Combination strings ("meta+shift+z") and how a keydown is compared with one.

export type ModifierName = "alt" | "ctrl" | "meta" | "shift";

const MODIFIERS: ReadonlySet<string> = new Set<ModifierName>(["ctrl", "shift", "alt", "meta"]);

function functionKeys(): Record<string, string> {
  const keys: Record<string, string> = {};
  for (let n = 1; n <= 12; n += 1) keys[`f${n}`] = `F${n}`;
  return keys;
}

/** Lower-case names written in a combination, and the names they are matched as. */
export const keyAliases: Readonly<Record<string, string>> = Object.freeze({
  command: "meta",
  cmd: "meta",
  meta: "meta",
  ctrl: "ctrl",
  control: "ctrl",
  shift: "shift",
  alt: "alt",
  option: "alt",
  escape: "Escape",
  esc: "Escape",
  enter: "Enter",
  return: "Enter",
  space: " ",
  tab: "Tab",
  delete: "Delete",
  del: "Delete",
  backspace: "Backspace",
  insert: "Insert",
  home: "Home",
  end: "End",
  pageup: "PageUp",
  pagedown: "PageDown",
  arrowup: "ArrowUp",
  up: "ArrowUp",
  arrowdown: "ArrowDown",
  down: "ArrowDown",
  arrowleft: "ArrowLeft",
  left: "ArrowLeft",
  arrowright: "ArrowRight",
  right: "ArrowRight",
  ...functionKeys(),
});

export interface ParsedHotkey {
  /** Distinct modifier names in ascending order: alt, ctrl, meta, shift. */
  readonly modifiers: readonly ModifierName[];
  /** The one other key after aliasing, a single letter upper case; "" for modifiers alone. */
  readonly key: string;
  readonly originalKey: string;
}

export interface HotkeyOptions {
  preventDefault?: boolean;
  enableOnContentEditable?: boolean;
}

export interface HotkeyRegistration {
  /** Called with the keydown, which a binding may read (its own callbacks need not). */
  callback: (event: HotkeyEvent) => void;
  options: HotkeyOptions;
}

/** The fields of a keyboard event the manager reads. */
export interface HotkeyEvent {
  readonly key: string;
  readonly code?: string;
  readonly ctrlKey: boolean;
  readonly shiftKey: boolean;
  readonly altKey: boolean;
  readonly metaKey: boolean;
  readonly target?: EventTarget | null;
  readonly isComposing?: boolean;
  readonly keyCode?: number;
  preventDefault?(): void;
}

const isLetter = (text: string) => /^[a-z]$/i.test(text);

// Parsing is pure and every keydown parses every registered combination, so results are kept.
const parsedCache = new Map<string, ParsedHotkey>();

export function parseHotkey(combination: string): ParsedHotkey {
  const cached = parsedCache.get(combination);
  if (cached !== undefined) return cached;
  const modifiers: ModifierName[] = [];
  let key = "";
  for (const raw of combination.toLowerCase().split("+")) {
    const part = raw.trim();
    const name = keyAliases[part] ?? part;
    if (MODIFIERS.has(name)) {
      if (!modifiers.includes(name as ModifierName)) modifiers.push(name as ModifierName);
    } else {
      key = name;
    }
  }
  if (isLetter(key)) key = key.toUpperCase();
  modifiers.sort();
  const parsed: ParsedHotkey = Object.freeze({
    modifiers: Object.freeze(modifiers),
    key,
    originalKey: combination,
  });
  parsedCache.set(combination, parsed);
  return parsed;
}

/** One combination per entry: a string is one combination, a list is copied. */
export function toHotkeyList(keys: string | readonly string[]): string[] {
  return typeof keys === "string" ? [keys] : [...keys];
}

export function eventModifiers(event: HotkeyEvent): ModifierName[] {
  const held: ModifierName[] = [];
  if (event.ctrlKey) held.push("ctrl");
  if (event.shiftKey) held.push("shift");
  if (event.altKey) held.push("alt");
  if (event.metaKey) held.push("meta");
  return held;
}

/** Whether the event is exactly that combination: the same modifier set and the same logical key. */
export function matchesHotkey(event: HotkeyEvent, hotkey: ParsedHotkey): boolean {
  if (hotkey.key === "") return false;
  const held = eventModifiers(event);
  if (held.length !== hotkey.modifiers.length) return false;
  if (!hotkey.modifiers.every((modifier) => held.includes(modifier))) return false;
  const key = isLetter(event.key) ? event.key.toUpperCase() : event.key;
  return key === hotkey.key || key.toLowerCase() === hotkey.key.toLowerCase();
}

export function isEditableTarget(target: EventTarget | null | undefined): boolean {
  if (target === null || target === undefined) return false;
  const element = target as { isContentEditable?: boolean; tagName?: string };
  return (
    element.isContentEditable === true ||
    element.tagName === "INPUT" ||
    element.tagName === "TEXTAREA"
  );
}

/** A key pressed while an input method composes text belongs to the composition. */
export function isComposing(event: HotkeyEvent): boolean {
  return event.isComposing === true || event.keyCode === 229;
}
