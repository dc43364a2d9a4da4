import type { AnyCommand } from "../Command";
import { CopyCommand } from "../clipboard/CopyCommand";
import { CutCommand } from "../clipboard/CutCommand";
import { PasteCommand } from "../clipboard/PasteCommand";
import { CancelDragCommand } from "../drag/CancelDragCommand";
import { CreateChildItemCommand } from "../edit/CreateChildItemCommand";
import { CreateItemCommand } from "../edit/CreateItemCommand";
import { DeleteCommand } from "../edit/DeleteCommand";
import { DuplicateSelectionCommand } from "../edit/DuplicateSelectionCommand";
import { EnterEditCommand } from "../edit/EnterEditCommand";
import { ToggleHelpCommand } from "../help/ToggleHelpCommand";
import { RedoCommand } from "../history/RedoCommand";
import { UndoCommand } from "../history/UndoCommand";
import { MoveSelectionDownCommand } from "../move/MoveSelectionDownCommand";
import { MoveSelectionFirstCommand } from "../move/MoveSelectionFirstCommand";
import { MoveSelectionLastCommand } from "../move/MoveSelectionLastCommand";
import { MoveSelectionUpCommand } from "../move/MoveSelectionUpCommand";
import { OpenPrintDialogCommand } from "../print/OpenPrintDialogCommand";
import { ExtendSelectionDownCommand } from "../selection/ExtendSelectionDownCommand";
import { ExtendSelectionUpCommand } from "../selection/ExtendSelectionUpCommand";
import { NavigateDownCommand } from "../selection/NavigateDownCommand";
import { NavigateLeftCommand } from "../selection/NavigateLeftCommand";
import { NavigateRightCommand } from "../selection/NavigateRightCommand";
import { NavigateUpCommand } from "../selection/NavigateUpCommand";
import { SelectAllCommand } from "../selection/SelectAllCommand";
import { SelectFirstCommand } from "../selection/SelectFirstCommand";
import { SelectLastCommand } from "../selection/SelectLastCommand";
import type { HotkeyOptions } from "../shortcuts/hotkeys";
import { platformKeys } from "../shortcuts/platform";
import { ToggleFinishedCommand } from "../status/ToggleFinishedCommand";
import { Triggers, type KeyboardTrigger, type TriggerDefinition } from "../../shared/triggers";

type CommandClass = new (trigger: TriggerDefinition, params?: never) => AnyCommand;

/** One key binding: the trigger whose keys it binds, the command it runs, and how. */
export interface KeyBinding {
  readonly trigger: KeyboardTrigger;
  readonly command: CommandClass;
  readonly params?: Readonly<Record<string, unknown>>;
  readonly options: HotkeyOptions;
  /** The key's own default would scroll the column under the focus: in selection mode the binding
   * suppresses it, and the selected row is brought into view instead. */
  readonly holdsColumnStill: boolean;
}

const PREVENT: HotkeyOptions = { preventDefault: true };
const PLAIN: HotkeyOptions = {};

// The arrow, Home and End keys that move the selection, and with Ctrl the selected items; and
// Space, which would page the column down while it finishes the selected items.
const COLUMN_SCROLLING_KEYS: ReadonlySet<string> = new Set([
  Triggers.ToggleFinishedWithKeyboard.name,
  Triggers.SelectFirstWithKeyboard.name,
  Triggers.SelectLastWithKeyboard.name,
  Triggers.NavigateDownWithKeyboard.name,
  Triggers.NavigateUpWithKeyboard.name,
  Triggers.NavigateRightWithKeyboard.name,
  Triggers.NavigateLeftWithKeyboard.name,
  Triggers.ExtendSelectionDownWithKeyboard.name,
  Triggers.ExtendSelectionUpWithKeyboard.name,
  Triggers.MoveSelectionUpWithKeyboard.name,
  Triggers.MoveSelectionDownWithKeyboard.name,
  Triggers.MoveSelectionFirstWithKeyboard.name,
  Triggers.MoveSelectionLastWithKeyboard.name,
]);

function binding(
  trigger: TriggerDefinition,
  command: CommandClass,
  options: HotkeyOptions = PLAIN,
  params?: Record<string, unknown>,
): KeyBinding {
  if (trigger.type !== "Keyboard") throw new Error("Not a keyboard trigger: " + trigger.name);
  return Object.freeze({
    trigger,
    command,
    params,
    options: Object.freeze(options),
    holdsColumnStill: COLUMN_SCROLLING_KEYS.has(trigger.name),
  });
}

const SELECTED_ITEM = { trigger: "ENTER_SELECTED_ITEM" };

/** Every key that becomes a command outside the inline editor, in declaration order. */
export const keyBindings: readonly KeyBinding[] = Object.freeze([
  binding(Triggers.SelectAllWithKeyboard, SelectAllCommand),
  binding(Triggers.UndoWithKeyboard, UndoCommand, PREVENT),
  binding(Triggers.RedoWithKeyboard, RedoCommand, PREVENT),
  binding(Triggers.SelectFirstWithKeyboard, SelectFirstCommand),
  binding(Triggers.SelectLastWithKeyboard, SelectLastCommand),
  binding(Triggers.DeleteWithKeyboard, DeleteCommand),
  binding(Triggers.ToggleFinishedWithKeyboard, ToggleFinishedCommand),
  binding(Triggers.NavigateDownWithKeyboard, NavigateDownCommand),
  binding(Triggers.NavigateUpWithKeyboard, NavigateUpCommand),
  binding(Triggers.NavigateRightWithKeyboard, NavigateRightCommand),
  binding(Triggers.NavigateLeftWithKeyboard, NavigateLeftCommand),
  binding(Triggers.ExtendSelectionDownWithKeyboard, ExtendSelectionDownCommand),
  binding(Triggers.ExtendSelectionUpWithKeyboard, ExtendSelectionUpCommand),
  binding(Triggers.CancelDragWithEsc, CancelDragCommand),
  binding(Triggers.MoveSelectionUpWithKeyboard, MoveSelectionUpCommand),
  binding(Triggers.MoveSelectionDownWithKeyboard, MoveSelectionDownCommand),
  binding(Triggers.MoveSelectionFirstWithKeyboard, MoveSelectionFirstCommand),
  binding(Triggers.MoveSelectionLastWithKeyboard, MoveSelectionLastCommand),
  binding(Triggers.EnterEditWithKeyboard, EnterEditCommand, PREVENT, SELECTED_ITEM),
  binding(Triggers.EnterEditWithKeyboardAlt, EnterEditCommand, PLAIN, SELECTED_ITEM),
  binding(Triggers.CreateItemWithKeyboard, CreateItemCommand, PLAIN, {}),
  binding(
    Triggers.CreateChildWithKeyboard,
    CreateChildItemCommand,
    { enableOnContentEditable: true },
    {},
  ),
  binding(Triggers.DuplicateSelectionWithKeyboard, DuplicateSelectionCommand, {
    preventDefault: true,
    enableOnContentEditable: true,
  }),
  binding(Triggers.CopyWithKeyboard, CopyCommand, PREVENT),
  binding(Triggers.PasteWithKeyboard, PasteCommand, PREVENT, {}),
  binding(Triggers.CutWithKeyboard, CutCommand, PREVENT),
  binding(Triggers.OpenPrintDialogWithKeyboard, OpenPrintDialogCommand, PREVENT, {}),
  binding(Triggers.ToggleHelpWithKeyboard, ToggleHelpCommand, PREVENT),
]);

/** The combination a binding listens to on the given platform. */
export function bindingKeys(entry: KeyBinding, mac?: boolean): string {
  return platformKeys(entry.trigger, mac) ?? "";
}

/** A new command of the binding's class, with the binding's own trigger and parameters. */
export function createBoundCommand(entry: KeyBinding): AnyCommand {
  const params = entry.params === undefined ? undefined : { ...entry.params };
  return new entry.command(entry.trigger, params as never);
}
