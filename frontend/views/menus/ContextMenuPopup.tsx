import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { createContext, type KeyboardEvent, type ReactNode } from "react";

/** Width of the popup; its anchor lies half of it to the right of the pointer. */
export const CONTEXT_MENU_WIDTH = 250;

/** The popup's distance from the window's edges. */
const EDGE_PADDING = 5;
/** The popup overlaps the anchor's line by this much, on whichever side it opens. */
const ANCHOR_OVERLAP = 7;

/**
 * The anchor's height in the window. The popup flips above the anchor near the bottom edge but
 * still overlaps its line downward, and the placement never shifts it vertically: an anchor kept
 * this far from the top and bottom edges keeps the popup inside the padding on either side.
 */
function anchorTop(y: number): number {
  const reach = EDGE_PADDING + ANCHOR_OVERLAP;
  const height = document.documentElement.clientHeight;
  return Math.max(reach, Math.min(y, height - reach));
}

export const POPUP_SURFACE =
  "rounded-[8px] border border-app-border bg-app-background1 text-app-text1 outline-none";

// Enter and Space have chosen an entry (which closes the menu); they must not go on to the
// shortcuts on the document, where Enter would start renaming the selected item.
function keepSelectionKeys(event: KeyboardEvent): void {
  if (event.key === "Enter" || event.key === " ") event.stopPropagation();
}

/**
 * The menu closes on an entry's click, never because the focus left it: an entry that hands the
 * focus to an editor on its press would otherwise close the menu before the press is over, and
 * where that press then lands would depend on the engine.
 */
export function stayOpenOnFocusOutside(event: Event): void {
  event.preventDefault();
}

/** Closes the popup the entries are in. */
export const CloseMenuContext = createContext<() => void>(() => undefined);

export interface ContextMenuPopupProps {
  x: number;
  y: number;
  state: "open" | "closed";
  onClose: () => void;
  onOpen?: () => void;
  children: ReactNode;
}

/** The popup surface, placed below a zero-size anchor at (x + 125, y) and kept inside the window. */
export function ContextMenuPopup({
  x,
  y,
  state,
  onClose,
  onOpen,
  children,
}: ContextMenuPopupProps) {
  return (
    <DropdownMenu.Root
      open={state === "open"}
      onOpenChange={(open) => (open ? onOpen?.() : onClose())}
      modal={false}
    >
      <DropdownMenu.Trigger asChild>
        <span
          aria-hidden
          className="pointer-events-none fixed h-0 w-0"
          style={{ left: x + CONTEXT_MENU_WIDTH / 2, top: anchorTop(y) }}
        />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal
        container={document.getElementById("context-menu-container") ?? undefined}
      >
        <DropdownMenu.Content
          className={`context-menu w-[250px] ${POPUP_SURFACE}`}
          side="bottom"
          align="center"
          sideOffset={-ANCHOR_OVERLAP}
          collisionPadding={EDGE_PADDING}
          avoidCollisions
          sticky="always"
          loop
          onCloseAutoFocus={(event) => event.preventDefault()}
          onFocusOutside={stayOpenOnFocusOutside}
          onKeyDown={keepSelectionKeys}
        >
          <CloseMenuContext.Provider value={onClose}>{children}</CloseMenuContext.Provider>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
