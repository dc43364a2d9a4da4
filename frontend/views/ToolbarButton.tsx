import type { KeyboardEvent, MouseEvent } from "react";
import { Icon } from "./Icon";

export interface ToolbarButtonProps {
  label?: string;
  icon?: string;
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
}

// Enter and Space on the focused button press it, and only it: the item shortcuts would also
// rename or finish the selected item.
function keepPressKeys(event: KeyboardEvent): void {
  if (event.key === "Enter" || event.key === " ") event.stopPropagation();
}

/** A plain push button: an icon, a label, or both. */
export function ToolbarButton({ label, icon, onClick }: ToolbarButtonProps) {
  return (
    <button
      type="button"
      className="flex cursor-pointer flex-row items-center justify-center gap-[6px] rounded-[4px] p-2 text-app-text1 outline-none hover:bg-app-background-hover focus-visible:ring-2 focus-visible:ring-app-accent"
      onClick={onClick}
      onKeyDown={keepPressKeys}
    >
      {icon !== undefined && (
        <Icon name={icon} fixedWidth className="text-[1.125rem] text-app-icon" />
      )}
      {label !== undefined && <span>{label}</span>}
    </button>
  );
}
