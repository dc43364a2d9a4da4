import { platform } from "../../bridge";
import type { TriggerDefinition } from "../../shared/triggers";

/** Read once: the platform does not change during a run. Every platform but macOS uses the Windows keys. */
export const isMac: boolean = platform() === "macos";

export function platformKeys(trigger: TriggerDefinition, mac: boolean = isMac): string | undefined {
  if (trigger.type !== "Keyboard") return undefined;
  return mac ? trigger.macKeys : trigger.winKeys;
}

export function platformModifier(
  trigger: TriggerDefinition,
  mac: boolean = isMac,
): string | undefined {
  if (trigger.type !== "Mouse") return undefined;
  return mac ? trigger.macModifier : trigger.winModifier;
}
