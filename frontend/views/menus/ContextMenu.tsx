import { observer } from "mobx-react-lite";
import { useEffect } from "react";
import { appWindow } from "../../bridge/plugins";
import type { RootStore } from "../../app/RootStore";
import { useStore } from "../../model/StoreContext";
import { columnMenu } from "./columnMenu";
import { ContextMenuItem, ContextMenuSeparator, ContextSubmenuWithIcon } from "./ContextMenuItem";
import { ContextMenuPopup } from "./ContextMenuPopup";
import { itemMenu } from "./itemMenu";
import type { MenuEntry, MenuLine, MenuSubmenu, MenuTarget } from "./menuEntries";

/** Runs an entry's command; its failure goes to the log, not out of the event handler. */
function run(target: MenuTarget, line: MenuEntry): void {
  try {
    target.store.commands.executeCommand(line.command(target));
  } catch (error) {
    console.error(`Context menu entry "${line.label}" failed:`, error);
  }
}

function hoverHandlers(target: MenuTarget, hover: MenuSubmenu["hover"]) {
  if (hover === null) return {};
  const { ui } = target.store;
  return {
    onPointerEnter: () => {
      const feedback = hover(target);
      ui.updateContextHover(feedback?.type ?? null, feedback?.targetItemId ?? null);
    },
    onPointerLeave: () => ui.updateContextHover(null, null),
  };
}

function MenuLines({ lines, target }: { lines: readonly MenuLine[]; target: MenuTarget }) {
  return lines.map((line, at) => {
    if (line.kind === "separator") return <ContextMenuSeparator key={at} />;
    if (line.kind === "submenu") {
      return (
        <ContextSubmenuWithIcon
          key={at}
          label={line.label}
          icon={line.icon}
          {...hoverHandlers(target, line.hover)}
        >
          <MenuLines lines={line.entries} target={target} />
        </ContextSubmenuWithIcon>
      );
    }
    return (
      <ContextMenuItem
        key={at}
        label={line.label}
        icon={line.icon}
        trigger={line.keys}
        action={() => run(target, line)}
        {...hoverHandlers(target, line.hover)}
      />
    );
  });
}

function close(store: RootStore): void {
  store.ui.updateContextHover(null, null);
  store.ui.closeContextMenu();
}

function focusWindow(): void {
  // Nothing waits for the focus, and a refusal changes nothing.
  try {
    appWindow.setFocus().catch(() => undefined);
  } catch {
    // No host to ask.
  }
}

/** The right-click menu of an item row or of a column's empty space. */
export const ContextMenu = observer(function ContextMenu() {
  const store = useStore();
  const { isOpen, columnId, itemId, x, y } = store.ui.contextMenu;
  useEffect(() => {
    if (isOpen) focusWindow();
  }, [isOpen]);
  if (!isOpen || columnId === null) return null;
  const target: MenuTarget = { store, columnId, itemId };
  return (
    // A right-click elsewhere while open builds the menu anew at its new place.
    <ContextMenuPopup
      key={`${columnId} ${itemId ?? ""} ${x} ${y}`}
      x={x}
      y={y}
      state="open"
      onClose={() => close(store)}
    >
      <MenuLines lines={itemId === null ? columnMenu : itemMenu} target={target} />
    </ContextMenuPopup>
  );
});
