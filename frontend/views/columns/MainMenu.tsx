import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useRef, type KeyboardEvent, type SVGProps } from "react";
import { Triggers } from "../../shared/triggers";
import { CloseCurrentFileCommand } from "../../files/CloseCurrentFileCommand";
import { NewFileCommand } from "../../files/NewFileCommand";
import { OpenFileCommand } from "../../files/OpenFileCommand";
import { useStore } from "../../model/StoreContext";
import { Icon } from "../Icon";

export interface MainMenuItemProps {
  text: string;
  onClick: () => void;
  className?: string;
  iconName?: string;
}

/** One entry of the main menu; highlighted by the pointer or the arrow keys. */
export function MainMenuItem({ text, onClick, className = "", iconName }: MainMenuItemProps) {
  return (
    <DropdownMenu.Item
      onSelect={onClick}
      className={`relative isolate flex cursor-pointer flex-row items-center py-2 pr-8 pl-4 text-[14px] leading-4 outline-none select-none before:absolute before:inset-x-1 before:inset-y-0 before:-z-10 before:rounded-[4px] data-[highlighted]:before:bg-app-background-hover ${className}`}
    >
      {iconName !== undefined && <Icon name={iconName} fixedWidth className="mr-2 text-app-icon" />}
      {text}
    </DropdownMenu.Item>
  );
}

/**
 * The arrow at the popup's edge that faces the trigger. The primitive places it just outside that
 * edge, turned towards the trigger; this drawing points the other way and overlaps the border by
 * 2 px, so it is turned back and moved in.
 */
export function MenuArrow(props: SVGProps<SVGSVGElement>) {
  return (
    <svg
      width={20}
      height={10}
      fill="none"
      {...props}
      viewBox="0 0 20 10"
      className={`[transform:translateY(-2px)_rotate(180deg)] ${props.className ?? ""}`}
    >
      <path
        className="fill-app-background1"
        d="M9.66437 2.60207L4.80758 6.97318C4.07308 7.63423 3.11989 8 2.13172 8H0V10H20V8H18.5349C17.5468 8 16.5936 7.63423 15.8591 6.97318L11.0023 2.60207C10.622 2.2598 10.0447 2.25979 9.66437 2.60207Z"
      />
      <path
        className="fill-app-border"
        d="M8.99542 1.85876C9.75604 1.17425 10.9106 1.17422 11.6713 1.85878L16.5281 6.22989C17.0789 6.72568 17.7938 7.00001 18.5349 7.00001L15.89 7L11.0023 2.60207C10.622 2.2598 10.0447 2.2598 9.66436 2.60207L4.77734 7L2.13171 7.00001C2.87284 7.00001 3.58774 6.72568 4.13861 6.22989L8.99542 1.85876Z"
      />
      <path
        className="fill-app-border"
        d="M10.3333 3.34539L5.47654 7.71648C4.55842 8.54279 3.36693 9 2.13172 9H0V8H2.13172C3.11989 8 4.07308 7.63423 4.80758 6.97318L9.66437 2.60207C10.0447 2.25979 10.622 2.2598 11.0023 2.60207L15.8591 6.97318C16.5936 7.63423 17.5468 8 18.5349 8H20V9H18.5349C17.2998 9 16.1083 8.54278 15.1901 7.71648L10.3333 3.34539Z"
      />
    </svg>
  );
}

const SEPARATOR = "my-[6px] h-px bg-app-border";

/** The popup's distance from the trigger. */
const POPUP_OFFSET = 8;
/** The arrow's height; the primitive puts it between trigger and popup, adding it to the offset. */
const ARROW_HEIGHT = 10;

// While the menu is open its keys are its own: the arrows move its highlight, Enter and Space
// choose, and none of them goes on to the shortcuts on the document, which would move, rename or
// finish the selected items behind it.
function keepKeys(event: KeyboardEvent): void {
  event.stopPropagation();
}

// The keys that open the menu from its focused trigger are the menu's too.
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

function keepOpeningKeys(event: KeyboardEvent): void {
  if (OPENING_KEYS.has(event.key)) event.stopPropagation();
}

/** The menu of the first column's header: new, open and close a document. */
export function MainMenu() {
  const store = useStore();
  const run = store.commands.executeCommand.bind(store.commands);
  // What held the focus before the menu took it, given back when the menu closes.
  const focusBefore = useRef<Element | null>(null);
  const onOpenChange = (open: boolean) => {
    if (open) focusBefore.current = document.activeElement;
  };
  const giveFocusBack = (event: Event) => {
    event.preventDefault();
    const before = focusBefore.current;
    focusBefore.current = null;
    if (before instanceof HTMLElement && before.isConnected && before !== document.body) {
      before.focus({ preventScroll: true });
    } else if (document.activeElement instanceof HTMLElement) {
      // The trigger would keep the keys otherwise, and Enter there would open the menu again.
      document.activeElement.blur();
    }
  };
  return (
    <DropdownMenu.Root onOpenChange={onOpenChange}>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          onKeyDown={keepOpeningKeys}
          className="flex cursor-pointer flex-row items-center justify-center gap-[6px] rounded-[4px] p-2 text-app-text1 outline-none hover:bg-app-background-hover data-[state=open]:bg-app-background-hover focus-visible:ring-2 focus-visible:ring-app-accent"
        >
          <Icon name="bars" fixedWidth className="text-[1.125rem] text-app-icon" />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          side="bottom"
          align="center"
          sideOffset={POPUP_OFFSET - ARROW_HEIGHT}
          onKeyDown={keepKeys}
          onCloseAutoFocus={giveFocusBack}
          className="z-30 rounded-md border border-app-border bg-app-background1 py-1 text-app-text1 outline-none"
        >
          <DropdownMenu.Arrow asChild width={20} height={ARROW_HEIGHT}>
            <MenuArrow />
          </DropdownMenu.Arrow>
          <MainMenuItem
            text="New file"
            iconName="file"
            onClick={() => run(new NewFileCommand(Triggers.NewFileWithMouse))}
          />
          <MainMenuItem
            text="Open file"
            iconName="folder"
            onClick={() => run(new OpenFileCommand(Triggers.OpenFileWithMouse, {}))}
          />
          <DropdownMenu.Separator className={SEPARATOR} />
          <MainMenuItem
            text="Close file"
            iconName="file-circle-xmark"
            onClick={() => run(new CloseCurrentFileCommand(Triggers.CloseCurrentFileWithMouse))}
          />
          <DropdownMenu.Separator className={SEPARATOR} />
          <MainMenuItem
            text="Settings"
            iconName="cog"
            onClick={() => console.log("Settings clicked")}
          />
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
