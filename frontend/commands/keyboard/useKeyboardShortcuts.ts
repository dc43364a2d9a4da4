import { useEffect } from "react";
import { useStore } from "../../model/StoreContext";
import { useHotkeysContext } from "../shortcuts/HotkeysProvider";
import { isMac } from "../shortcuts/platform";
import { bindingKeys, createBoundCommand, keyBindings } from "./bindings";

/**
 * The key bindings of the application view: one registration per binding, for as long as the
 * view lives. Each keydown makes a new command and hands it to the runner, which decides, by the
 * command's own test, whether it does anything. In selection mode the keys that move the
 * selection do not also scroll the column: the column follows the selection instead
 * (views/columns/revealSelection).
 */
export function useKeyboardShortcuts(): void {
  const store = useStore();
  const { registerHotkey } = useHotkeysContext();
  useEffect(() => {
    const removers = keyBindings.map((entry) =>
      registerHotkey(
        bindingKeys(entry, isMac),
        (event) => {
          if (entry.holdsColumnStill && store.ui.context === "selection") event.preventDefault?.();
          store.commands.executeCommand(createBoundCommand(entry));
        },
        entry.options,
      ),
    );
    return () => {
      for (const remove of removers) remove();
    };
  }, [store, registerHotkey]);
}
