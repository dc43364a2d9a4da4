import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import type { KeyboardEvent, ReactNode } from "react";

/** Width of the popup; its anchor lies half of it to the right of the pointer. */
export const CONTEXT_MENU_WIDTH = 250;

export const POPUP_SURFACE =
  "rounded-[8px] border border-app-border bg-app-background1 text-app-text1 outline-none";

// Enter and Space have chosen an entry (which closes the menu); they must not go on to the
// shortcuts on the document, where Enter would start renaming the selected item.
function keepSelectionKeys(event: KeyboardEvent): void {
  if (event.key === "Enter" || event.key === " ") event.stopPropagation();
}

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
          style={{ left: x + CONTEXT_MENU_WIDTH / 2, top: y }}
        />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal
        container={document.getElementById("context-menu-container") ?? undefined}
      >
        <DropdownMenu.Content
          className={`context-menu w-[250px] ${POPUP_SURFACE}`}
          side="bottom"
          align="center"
          sideOffset={-7}
          collisionPadding={5}
          avoidCollisions
          sticky="always"
          loop
          onCloseAutoFocus={(event) => event.preventDefault()}
          onKeyDown={keepSelectionKeys}
        >
          {children}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
