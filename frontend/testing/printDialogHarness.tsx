// Mounts the print dialog on a store of its own, for the browser tests of the dialog: they load it
// into the page and drive it as the print command and the user would.
// The start-up first, as the page's entry has it: its settings hold before any other module.
import "../app/startup";
import { runInAction } from "mobx";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { OpenPrintDialogCommand } from "../commands/print/OpenPrintDialogCommand";
import { Triggers } from "../shared/triggers";
import type { ItemData } from "../model/Item";
import { createRootStore, type RootStore } from "../app/RootStore";
import { StoreContext } from "../model/StoreContext";
import type { PreferenceKey } from "../preferences/ConfigurationStore";
import { PrintDialog } from "../views/printing/PrintDialog";
import { buildPrintItems } from "../printing/printItems";
import { loadTicketFonts } from "../printing/ticketFonts";
import { drawPrintJobInWorkers } from "../printing/ticketWorkers";
import { drawPrintJob } from "../printing/usePrintJob";

export type HarnessRecord = Partial<ItemData> & { id: string };

/** Sets a preference as a stored file could, whatever its value; the load does not undo it. */
export function setPreference(store: RootStore, key: PreferenceKey, value: unknown) {
  void store.configuration.updateConfigValue(key, value as never);
}

export function mountPrintDialog(records: HarnessRecord[]): RootStore {
  const store = createRootStore({ desktopRuntime: false });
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

/** The job of these items' tickets drawn in the ticket workers (null if they cannot) and on the page. */
export async function drawnBothWays(store: RootStore, ids: string[]) {
  const printItems = buildPrintItems(ids, "folder_or_task", true, store);
  const inWorkers = await drawPrintJobInWorkers(printItems);
  await loadTicketFonts(printItems);
  const onPage = await drawPrintJob(printItems);
  return { inWorkers: inWorkers && [...inWorkers], onPage: [...onPage] };
}
