// Mounts the print dialog on a store of its own, for the browser tests of the dialog: they load it
// into the page and drive it as the print command and the user would.
import { action, runInAction } from "mobx";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { OpenPrintDialogCommand } from "../commands/print/OpenPrintDialogCommand";
import { Triggers } from "../commands/triggers";
import type { ItemData } from "../model/Item";
import { createRootStore, type RootStore } from "../model/RootStore";
import { StoreContext } from "../model/StoreContext";
import { PrintDialog } from "./PrintDialog";

export type HarnessRecord = Partial<ItemData> & { id: string };

// Until the configuration store has its own setters, the harness gives it plain ones.
function ensureSetters(store: RootStore) {
  const configuration = store.configuration as unknown as Record<string, unknown>;
  const setter = (field: string) =>
    action((value: unknown) => {
      configuration[field] = value;
    });
  configuration.updateLastPrinter ??= setter("lastPrinter");
  configuration.updatePrintOption ??= setter("printOption");
  configuration.updatePrintBreadcrumb ??= setter("printBreadcrumb");
}

export function mountPrintDialog(records: HarnessRecord[]): RootStore {
  const store = createRootStore({ desktopRuntime: false });
  ensureSetters(store);
  store.transactions.transaction(
    () => {
      for (const record of records) store.pool.addItem({ parent_id: "root", ...record });
    },
    Triggers.testArrange,
    "test",
  );
  runInAction(() => store.file.setCurrentFile("/harness.vrl"));
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(
    <StrictMode>
      <StoreContext.Provider value={store}>
        <PrintDialog />
      </StoreContext.Provider>
    </StrictMode>,
  );
  return store;
}

/** Selects the items and runs the print command as its key does, or for a column's parent. */
export function openPrintDialog(store: RootStore, selection: string[], parentId?: string) {
  runInAction(() => store.ui.selection.replace(selection));
  store.commands.executeCommand(
    new OpenPrintDialogCommand(
      Triggers.OpenPrintDialogWithKeyboard,
      parentId === undefined ? {} : { parentId },
    ),
  );
}
