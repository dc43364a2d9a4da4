import { observer } from "mobx-react-lite";
import { useStore } from "../../model/StoreContext";
import type { InteractionContext } from "../../model/UiStore";
import { ColumnScrollArea } from "../ColumnScrollArea";
import { ShortcutKeys } from "../ShortcutKeys";
import { isMac, platformKeys } from "../../commands/shortcuts/platform";
import { allTriggers, type TriggerDefinition } from "../../shared/triggers";

export const contextTitles: Readonly<Record<InteractionContext, string>> = Object.freeze({
  none: "General Navigation",
  selection: "Selection Mode",
  edition: "Edit Mode",
  drag: "Drag & Drop",
  dialog: "Dialog",
  contextmenu: "Context Menu",
});

const entriesByContext = new Map<InteractionContext, readonly TriggerDefinition[]>();

/** The catalogue entries listed for a context, in catalogue order. */
export function helpEntries(context: InteractionContext): readonly TriggerDefinition[] {
  let entries = entriesByContext.get(context);
  if (entries === undefined) {
    entries = allTriggers.filter(
      (trigger) => trigger.context === context && trigger.showInContextualHelp,
    );
    entriesByContext.set(context, entries);
  }
  return entries;
}

export function ShortcutHelpRow({ trigger }: { trigger: TriggerDefinition }) {
  if (trigger.type !== "Keyboard") return null;
  return (
    <div className="flex justify-between items-center py-1 mr-2.5   rounded">
      <span className="text-sm text-app-text1 mr-4">{trigger.description}</span>
      <ShortcutKeys shortcut={platformKeys(trigger, isMac) ?? ""} isMac={isMac} />
    </div>
  );
}

/** The floating list of the shortcuts of the interaction context the user is in. */
export const ShortcutHelpPanel = observer(function ShortcutHelpPanel() {
  const { ui } = useStore();
  if (!ui.showHelp) return null;
  const context = ui.context;
  const entries = helpEntries(context);
  return (
    <div className="fixed bottom-4 right-4 bg-app-background1 border border-app-border rounded-lg overflow-hidden p-4 max-w-md h-96 z-50 flex flex-col">
      <div className="flex justify-between items-center mb-3 flex-shrink-0">
        <h3 className="text-lg font-semibold text-app-text1 flex items-center gap-3">
          {"Shortcuts - " + contextTitles[context]}
          <ShortcutKeys shortcut="F1" isMac={isMac} />
        </h3>
        <button
          type="button"
          className="text-app-text1 cursor-pointer hover:text-gray-700 text-xl leading-none"
          onClick={() => ui.updateShowHelp(false)}
        >
          ×
        </button>
      </div>
      <div className="flex-1 min-h-0">
        <ColumnScrollArea>
          <div className="space-y-1">
            {entries.length > 0 ? (
              entries.map((trigger) => <ShortcutHelpRow key={trigger.name} trigger={trigger} />)
            ) : (
              <div className="text-sm text-gray-500 italic">
                No shortcuts available in this context
              </div>
            )}
          </div>
        </ColumnScrollArea>
      </div>
    </div>
  );
});
