import { makeObservable, observable } from "mobx";
import type { RootStore } from "../model/RootStore";

export type PrintOption =
  "individual" | "individual_recursive" | "folder_or_task" | "folder_or_task_recursive";
export type UpdateChannel = "stable" | "beta";

/** The user's preferences, as kept in configuration.json. */
export class ConfigurationStore {
  readonly store: RootStore;
  lastPrinter = "";
  printBreadcrumb = true;
  printOption: PrintOption = "individual";
  recentFiles: string[] = [];
  userAcceptedErrorReporting = false;
  updateChannel: UpdateChannel = "stable";

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      lastPrinter: observable,
      printBreadcrumb: observable,
      printOption: observable,
      recentFiles: observable,
      userAcceptedErrorReporting: observable,
      updateChannel: observable,
    });
  }
}
