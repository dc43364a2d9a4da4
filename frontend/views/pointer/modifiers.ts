import { isHotkeyPressed, platformModifier } from "../../commands/shortcuts";
import { Triggers, type TriggerDefinition } from "../../shared/triggers";

// Modifiers come from the pressed-key tracker, not from the mouse event's own flags.
function held(trigger: TriggerDefinition): boolean {
  const modifier = platformModifier(trigger);
  return modifier !== undefined && modifier !== "" && isHotkeyPressed(modifier);
}

export const rangeModifierHeld = () => held(Triggers.ExtendSelectionWithMouse);
export const addModifierHeld = () => held(Triggers.AddToSelectionWithMouse);
export const duplicateModifierHeld = () => held(Triggers.DuplicateSelectionWithDrag);
