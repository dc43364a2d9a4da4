import { makeAutoObservable, runInAction, toJS } from "mobx";
import { Store } from "../bridge/store";
import type { RootStore } from "../app/RootStore";
import { isConsent } from "../reporting/storedConsent";

export type PrintOption =
  "individual" | "individual_recursive" | "folder_or_task" | "folder_or_task_recursive";
export type UpdateChannel = "stable" | "beta";

export const MAX_RECENT_FILES = 10;
export const CONFIGURATION_FILE = "configuration.json";

export interface Preferences {
  lastPrinter: string;
  printBreadcrumb: boolean;
  printOption: PrintOption;
  recentFiles: string[];
  userAcceptedErrorReporting: boolean;
  updateChannel: UpdateChannel;
}

export type PreferenceKey = keyof Preferences;

const PRINT_OPTIONS: readonly unknown[] = [
  "individual",
  "individual_recursive",
  "folder_or_task",
  "folder_or_task_recursive",
];
const UPDATE_CHANNELS: readonly unknown[] = ["stable", "beta"];

function defaults(): Preferences {
  return {
    lastPrinter: "",
    printBreadcrumb: true,
    printOption: "individual",
    recentFiles: [],
    userAcceptedErrorReporting: false,
    updateChannel: "stable",
  };
}

// What a stored value must be to be used; anything else reads as the default, and the file keeps
// it until that preference is set.
const ACCEPTS: { [K in PreferenceKey]: (value: unknown) => value is Preferences[K] } = {
  lastPrinter: (value): value is string => typeof value === "string",
  printBreadcrumb: (value): value is boolean => typeof value === "boolean",
  printOption: (value): value is PrintOption => PRINT_OPTIONS.includes(value),
  recentFiles: (value): value is string[] =>
    Array.isArray(value) && value.every((path) => typeof path === "string"),
  userAcceptedErrorReporting: (value): value is boolean => typeof value === "boolean",
  updateChannel: (value): value is UpdateChannel => UPDATE_CHANNELS.includes(value),
};

const KEYS = Object.keys(ACCEPTS) as PreferenceKey[];

/** The value held by a stored entry {value}, or undefined for an absent key, a bare value or null. */
function entryValue(entry: unknown): unknown {
  if (typeof entry !== "object" || entry === null || Array.isArray(entry)) return undefined;
  return Object.hasOwn(entry, "value") ? (entry as { value: unknown }).value : undefined;
}

export function readPreference<K extends PreferenceKey>(key: K, entry: unknown): Preferences[K] {
  // Consent reads as the senders read it, bare true included, so the setting shows what they do.
  if (key === "userAcceptedErrorReporting") return isConsent(entry) as Preferences[K];
  const value = entryValue(entry);
  return ACCEPTS[key](value) ? value : defaults()[key];
}

/** `path` first, then the other entries in their order, at most `MAX_RECENT_FILES`. */
export function withRecentFile(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((entry) => entry !== path)].slice(0, MAX_RECENT_FILES);
}

type Change<K extends PreferenceKey> = (current: Preferences[K]) => Preferences[K];
type Replays = { [K in PreferenceKey]?: Change<K> };

/** The user's preferences, as kept in configuration.json. */
export class ConfigurationStore {
  readonly store: RootStore;
  lastPrinter = "";
  printBreadcrumb = true;
  printOption: PrintOption = "individual";
  recentFiles: string[] = [];
  userAcceptedErrorReporting = false;
  updateChannel: UpdateChannel = "stable";
  // Changes made while the file loads, applied again over what it holds: a document opened at
  // launch must not lose its recent-file entry, nor wipe the stored list, to the load.
  #replays: Replays | null = {};
  #handle: Store | null = null;
  readonly #loaded: Promise<void>;

  constructor(store: RootStore) {
    this.store = store;
    makeAutoObservable(this, { store: false, storeHandle: false }, { autoBind: true });
    this.#loaded = this.fetchConfig();
  }

  /** The opened configuration.json, or null until it is open (or when it could not be). */
  get storeHandle(): Store | null {
    return this.#handle;
  }

  async fetchConfig(): Promise<void> {
    let loaded = defaults();
    try {
      const handle = await Store.load(CONFIGURATION_FILE, { autoSave: true });
      this.#handle = handle;
      const entries = await Promise.all(KEYS.map((key) => handle.get(key)));
      loaded = Object.fromEntries(
        KEYS.map((key, at) => [key, readPreference(key, entries[at])]),
      ) as unknown as Preferences;
    } catch {
      // A missing or unreadable file, or a failed read: every preference keeps its default.
    }
    runInAction(() => {
      const replays = this.#replays ?? {};
      this.#replays = null;
      for (const key of KEYS) this.replay(key, loaded, replays);
    });
  }

  async updateConfigValue<K extends PreferenceKey>(
    key: K,
    value: Preferences[K],
    field: K = key,
  ): Promise<void> {
    await this.change(key, field, () => value);
  }

  updateLastPrinter(name: string): Promise<void> {
    return this.updateConfigValue("lastPrinter", name);
  }

  updatePrintBreadcrumb(flag: boolean): Promise<void> {
    return this.updateConfigValue("printBreadcrumb", flag);
  }

  updatePrintOption(option: PrintOption): Promise<void> {
    return this.updateConfigValue("printOption", option);
  }

  updateRecentFiles(paths: string[]): Promise<void> {
    return this.updateConfigValue("recentFiles", paths);
  }

  updateUserAcceptedErrorReporting(value: boolean): Promise<void> {
    return this.updateConfigValue("userAcceptedErrorReporting", value);
  }

  updateUpdateChannel(channel: UpdateChannel): Promise<void> {
    return this.updateConfigValue("updateChannel", channel);
  }

  addRecentFile(path: string): Promise<void> {
    return this.change("recentFiles", "recentFiles", (list) => withRecentFile(list, path));
  }

  clearRecentFiles(): Promise<void> {
    return this.updateConfigValue("recentFiles", []);
  }

  /** Sets the field at once; writes the entry once the file is open, after the load. */
  private async change<K extends PreferenceKey>(key: K, field: K, next: Change<K>): Promise<void> {
    this.assign(field, next(this[field] as Preferences[K]));
    const replays = this.#replays;
    if (replays !== null) {
      const earlier = replays[field] as Change<K> | undefined;
      (replays as Record<K, Change<K>>)[field] =
        earlier === undefined ? next : (value) => next(earlier(value));
      await this.#loaded;
    }
    // A plain copy: the observable list itself is not data the bridge can send.
    const value = toJS(this[field]) as Preferences[K];
    if (this.#handle !== null) await this.#handle.set(key, { value });
  }

  private replay<K extends PreferenceKey>(key: K, loaded: Preferences, replays: Replays): void {
    const change = replays[key] as Change<K> | undefined;
    this.assign(key, change === undefined ? loaded[key] : change(loaded[key]));
  }

  private assign<K extends PreferenceKey>(field: K, value: Preferences[K]): void {
    (this as unknown as Preferences)[field] = value;
  }
}
