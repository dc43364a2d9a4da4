import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useContext, type PointerEvent, type ReactNode } from "react";
import { isMac, platformKeys } from "../../commands/shortcuts";
import type { TriggerDefinition } from "../../shared/triggers";
import { Icon } from "../Icon";
import { ShortcutKeys } from "../ShortcutKeys";
import { CloseMenuContext, POPUP_SURFACE, stayOpenOnFocusOutside } from "./ContextMenuPopup";

const ENTRY =
  "m-[4px] flex h-[32px] min-w-[220px] cursor-pointer items-center rounded-[4px] p-[6px] " +
  "text-app-text1 outline-none hover:bg-app-background-hover data-[highlighted]:bg-app-background-hover " +
  "data-[state=open]:bg-app-background-hover";

interface HoverHandlers {
  onPointerEnter?: () => void;
  onPointerLeave?: () => void;
}

function EntryLabel({ icon, label }: { icon: string; label: string }) {
  return (
    <>
      <Icon name={icon} fixedWidth className="mr-[8px] text-app-icon" />
      <span className="flex-1">{label} </span>
    </>
  );
}

// Radix turns a release over an entry that was not pressed there into a click; the release of
// the right-click that opened the menu would then choose the entry under the pointer.
function ignoreStrayRelease(event: PointerEvent): void {
  event.preventDefault();
}

export interface ContextMenuItemBaseProps extends HoverHandlers {
  action: () => void;
  children: ReactNode;
}

const PRIMARY_BUTTON = 0;

/**
 * The release of a primary press on an entry completes its click and closes the menu, wherever it
 * lands: an entry that opens a dialog on its press has the release land on the dialog's backdrop.
 */
function closeOnRelease(close: () => void): void {
  window.addEventListener("pointerup", close, { capture: true, once: true });
}

/** An entry that acts as soon as any button goes down on it; the click closes the menu. */
export function ContextMenuItemBase({ action, children, ...hover }: ContextMenuItemBaseProps) {
  const close = useContext(CloseMenuContext);
  return (
    <DropdownMenu.Item
      className={ENTRY}
      onPointerDown={(event) => {
        action();
        if (event.button === PRIMARY_BUTTON) closeOnRelease(close);
      }}
      onPointerUp={ignoreStrayRelease}
      {...hover}
    >
      {children}
    </DropdownMenu.Item>
  );
}

export interface ContextMenuItemProps extends HoverHandlers {
  label: string;
  icon: string;
  /** The trigger whose keys are shown; a mouse trigger shows none. */
  trigger: TriggerDefinition;
  action: () => void;
}

export function ContextMenuItem({ label, icon, trigger, action, ...hover }: ContextMenuItemProps) {
  const keys = platformKeys(trigger);
  return (
    <ContextMenuItemBase action={action} {...hover}>
      <EntryLabel icon={icon} label={label} />
      {keys !== undefined && <ShortcutKeys shortcut={keys} isMac={isMac} />}
    </ContextMenuItemBase>
  );
}

export interface ContextSubmenuProps extends HoverHandlers {
  trigger: ReactNode;
  children: ReactNode;
}

/** A row that opens its entries to its right after the pointer rests on it. */
export function ContextSubmenu({ trigger, children, ...hover }: ContextSubmenuProps) {
  return (
    <DropdownMenu.Sub>
      <DropdownMenu.SubTrigger className={ENTRY} {...hover}>
        {trigger}
      </DropdownMenu.SubTrigger>
      <DropdownMenu.Portal
        container={document.getElementById("context-menu-container") ?? undefined}
      >
        <DropdownMenu.SubContent
          sideOffset={8}
          alignOffset={-4}
          className={POPUP_SURFACE}
          onFocusOutside={stayOpenOnFocusOutside}
        >
          {children}
        </DropdownMenu.SubContent>
      </DropdownMenu.Portal>
    </DropdownMenu.Sub>
  );
}

export interface ContextSubmenuWithIconProps extends HoverHandlers {
  label: string;
  icon: string;
  children: ReactNode;
}

export function ContextSubmenuWithIcon({
  label,
  icon,
  children,
  ...hover
}: ContextSubmenuWithIconProps) {
  return (
    <ContextSubmenu
      trigger={
        <>
          <EntryLabel icon={icon} label={label} />
          <Icon name="angle-right" fixedWidth className="text-app-icon" />
        </>
      }
      {...hover}
    >
      {children}
    </ContextSubmenu>
  );
}

export function ContextMenuSeparator() {
  return <DropdownMenu.Separator className="my-[4px] h-px bg-app-border" />;
}
