export * from "./hotkeys";
export { HotkeyTable } from "./HotkeyTable";
export { HotkeysProvider, useHotkeys, useHotkeysContext } from "./HotkeysProvider";
export type { HotkeysContextValue } from "./HotkeysProvider";
export {
  PressedKeyTracker,
  isHotkeyPressed,
  pressedKeyString,
  pressedKeyTracker,
} from "./PressedKeyTracker";
export { isMac, platformKeys, platformModifier } from "./platform";
