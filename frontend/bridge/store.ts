import { invoke } from "./index";

export interface StoreOptions {
  /** true (the default): saved shortly after each change; a number: that many ms after it. */
  autoSave?: boolean | number;
}

/** A key-value store file in the application data folder, shared with the native side. */
export class Store {
  private constructor(readonly rid: number) {}

  /** Opens the store of that file name; the store already open under that name is shared. */
  static async load(path: string, options: StoreOptions = {}): Promise<Store> {
    const rid = await invoke<number>("plugin:store|load", { path, autoSave: options.autoSave });
    return new Store(rid);
  }

  /** The store already open under that name, or null. */
  static async get(path: string): Promise<Store | null> {
    const rid = await invoke<number | null>("plugin:store|get_store", { path });
    return rid === null ? null : new Store(rid);
  }

  /** The stored value, or undefined when the key is absent. */
  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("plugin:store|get", { rid: this.rid, key });
    return exists ? value : undefined;
  }

  set(key: string, value: unknown): Promise<void> {
    return invoke("plugin:store|set", { rid: this.rid, key, value });
  }

  has(key: string): Promise<boolean> {
    return invoke("plugin:store|has", { rid: this.rid, key });
  }

  delete(key: string): Promise<boolean> {
    return invoke("plugin:store|delete", { rid: this.rid, key });
  }

  keys(): Promise<string[]> {
    return invoke("plugin:store|keys", { rid: this.rid });
  }

  values<T = unknown>(): Promise<T[]> {
    return invoke("plugin:store|values", { rid: this.rid });
  }

  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke("plugin:store|entries", { rid: this.rid });
  }

  length(): Promise<number> {
    return invoke("plugin:store|length", { rid: this.rid });
  }

  clear(): Promise<void> {
    return invoke("plugin:store|clear", { rid: this.rid });
  }

  reset(): Promise<void> {
    return invoke("plugin:store|reset", { rid: this.rid });
  }

  save(): Promise<void> {
    return invoke("plugin:store|save", { rid: this.rid });
  }

  reload(): Promise<void> {
    return invoke("plugin:store|reload", { rid: this.rid });
  }
}
