import { isDesktopRuntime } from "../bridge";
import { CommandsStore } from "../commands/CommandsStore";
import { TransactionsStore } from "../commands/TransactionsStore";
import { FileStore } from "../files/FileStore";
import { ConfigurationStore } from "../preferences/ConfigurationStore";
import { ColumnsStore } from "./ColumnsStore";
import { PoolStore } from "./PoolStore";
import { UiStore } from "./UiStore";

export interface RootStoreOptions {
  /** Whether commits start saves; by default what the host says when the store is made. */
  desktopRuntime?: boolean;
}

/** Owns the seven stores for the life of the page. A store may keep this reference at construction
 * but must not read a store built after it. */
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
  }
}

/** A root store of its own, for tests and tools; the page uses `rootStore`. */
export function createRootStore(options?: RootStoreOptions): RootStore {
  return new RootStore(options);
}
