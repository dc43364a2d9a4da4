import {
  isComposing,
  isEditableTarget,
  matchesHotkey,
  parseHotkey,
  toHotkeyList,
  type HotkeyEvent,
  type HotkeyOptions,
  type HotkeyRegistration,
} from "./hotkeys";

/**
 * The registrations of a provider: combination strings as registered (not normalised), in the
 * order they first appeared, each with its registrations in registration order.
 */
export class HotkeyTable {
  private readonly entries = new Map<string, HotkeyRegistration[]>();

  register(
    keys: string | readonly string[],
    callback: (event: HotkeyEvent) => void,
    options: HotkeyOptions = {},
  ): () => void {
    const added: Array<[string, HotkeyRegistration]> = [];
    for (const combination of toHotkeyList(keys)) {
      const registration: HotkeyRegistration = { callback, options };
      const list = this.entries.get(combination);
      if (list === undefined) this.entries.set(combination, [registration]);
      else list.push(registration);
      added.push([combination, registration]);
    }
    return () => {
      for (const [combination, registration] of added) {
        const list = this.entries.get(combination);
        if (list === undefined) continue;
        const at = list.indexOf(registration);
        if (at >= 0) list.splice(at, 1);
        if (list.length === 0) this.entries.delete(combination);
      }
    };
  }

  /** The registered combination strings, in table order. */
  combinations(): string[] {
    return [...this.entries.keys()];
  }

  /** Fires every matching registration; an editable target only fires those enabled for it. */
  dispatch(event: HotkeyEvent): void {
    if (isComposing(event)) return;
    const editable = isEditableTarget(event.target);
    // Callbacks may register or remove entries; the keydown goes to the table as it was.
    for (const [combination, list] of [...this.entries]) {
      if (!matchesHotkey(event, parseHotkey(combination))) continue;
      for (const { callback, options } of [...list]) {
        if (editable && options.enableOnContentEditable !== true) continue;
        if (options.preventDefault === true) event.preventDefault?.();
        callback(event);
      }
    }
  }
}
