import { isDesktopRuntime } from "../bridge";
import { CommandsStore } from "../commands/CommandsStore";
import { TransactionsStore } from "../commands/TransactionsStore";
import { saveAfterEachCommit } from "../files/autosave";
import { FileStore } from "../files/FileStore";
import { ConfigurationStore } from "../preferences/ConfigurationStore";
import { ColumnsStore } from "../model/ColumnsStore";
import { PoolStore } from "../model/PoolStore";
import { UiStore } from "../model/UiStore";

export interface RootStoreOptions {
  /** Whether commits start saves; by default what the host says when the store is made. */
  desktopRuntime?: boolean;
}

/** Owns the seven stores for the life of the page: the composition root, which builds the stores of
 * every layer and wires the autosave. The layers below take it by its type only. A store may keep
 * this reference at construction but must not read a store built after it. */
export class RootStore {
  readonly desktopRuntime: boolean;
  readonly pool: PoolStore;
  readonly columns: ColumnsStore;
  readonly ui: UiStore;
  readonly commands: CommandsStore;
  readonly transactions: TransactionsStore;
  readonly file: FileStore;
  readonly configuration: ConfigurationStore;

  constructor(options: RootStoreOptions = {}) {
    this.desktopRuntime = options.desktopRuntime ?? isDesktopRuntime();
    this.pool = new PoolStore(this);
    this.columns = new ColumnsStore(this);
    this.ui = new UiStore(this);
    this.commands = new CommandsStore(this);
    this.transactions = new TransactionsStore(this);
    this.file = new FileStore(this);
    this.configuration = new ConfigurationStore(this);
    saveAfterEachCommit(this);
  }
}

/** A root store of its own, for tests and tools; the page uses `rootStore`. */
export function createRootStore(options?: RootStoreOptions): RootStore {
  return new RootStore(options);
}
