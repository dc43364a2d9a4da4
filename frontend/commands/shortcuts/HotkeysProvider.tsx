import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { HotkeyTable } from "./HotkeyTable";
import type { HotkeyEvent, HotkeyOptions } from "./hotkeys";
// The tracker's keydown handler must be installed before the provider's.
import "./PressedKeyTracker";

export interface HotkeysContextValue {
  registerHotkey(
    keys: string | readonly string[],
    callback: (event: HotkeyEvent) => void,
    options?: HotkeyOptions,
  ): () => void;
}

const HotkeysContext = createContext<HotkeysContextValue | null>(null);

/** Owns the registrations and hands every keydown of the document to the matching ones. */
export function HotkeysProvider({ children }: { children?: ReactNode }) {
  const [table] = useState(() => new HotkeyTable());
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => table.dispatch(event);
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [table]);
  const value = useMemo<HotkeysContextValue>(
    () => ({
      registerHotkey: (keys, callback, options) => table.register(keys, callback, options),
    }),
    [table],
  );
  return <HotkeysContext.Provider value={value}>{children}</HotkeysContext.Provider>;
}

export function useHotkeysContext(): HotkeysContextValue {
  const context = useContext(HotkeysContext);
  if (context === null) throw new Error("useHotkeysContext must be used within a HotkeysProvider");
  return context;
}

const NO_OPTIONS: HotkeyOptions = Object.freeze({});

/** A registration that lives with the calling view, replaced when an argument is a new object. */
export function useHotkeys(
  keys: string | readonly string[],
  callback: () => void,
  options: HotkeyOptions = NO_OPTIONS,
): void {
  const { registerHotkey } = useHotkeysContext();
  useEffect(
    () => registerHotkey(keys, callback, options),
    [registerHotkey, keys, callback, options],
  );
}
