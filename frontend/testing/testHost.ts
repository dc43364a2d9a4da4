// The native side for the file tests: a stand-in for `window.vintrel` with files, preferences and
// dialogs in memory, whose answers a test may hold back and give in any order.
import { vi } from "vitest";

export type Args = Record<string, unknown>;

export interface HostCall {
  name: string;
  args: Args;
}

interface Held {
  answer: Promise<unknown>;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export interface TestHost {
  readonly calls: HostCall[];
  /** Files by path, as read and written by the fs commands and the saves. */
  readonly files: Map<string, string>;
  /** configuration.json, key by key, each value as stored. */
  readonly preferences: Map<string, unknown>;
  openDialog: string | null;
  saveDialog: string | null;
  startupFile: string | null;
  /** Commands answered with this rejection text. */
  readonly rejections: Map<string, string>;
  /** Holds back the answers of these commands until `answer` is called. */
  hold(...names: string[]): void;
  /** Gives the held answer of the `index`-th held call of `name` (counted from 0). */
  answer(name: string, index: number): Promise<void>;
  /** Delivers a native event to the page's listeners. */
  emit(event: string, payload: unknown): void;
  names(): string[];
}

/** Installs a fresh host as the page's bridge, until `vi.unstubAllGlobals()`. */
export function installTestHost(): TestHost {
  const calls: HostCall[] = [];
  const files = new Map<string, string>();
  const preferences = new Map<string, unknown>();
  const rejections = new Map<string, string>();
  const holding = new Set<string>();
  const held = new Map<string, Held[]>();
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextListener = 1;

  const answers: Record<string, (args: Args) => unknown> = {
    get_startup_file: () => {
      const path = host.startupFile;
      host.startupFile = null;
      return path;
    },
    atomic_write: (a) => void files.set(a.filePath as string, a.content as string),
    "plugin:dialog|open": () => host.openDialog,
    "plugin:dialog|save": () => host.saveDialog,
    "plugin:fs|read_text_file": (a) => {
      const text = files.get(a.path as string);
      if (text === undefined) throw `failed to read ${a.path as string}: No such file or directory`;
      return text;
    },
    "plugin:fs|write_text_file": (a) => void files.set(a.path as string, a.data as string),
    "plugin:store|load": () => 1,
    "plugin:store|get": (a) => {
      const key = a.key as string;
      return preferences.has(key) ? [preferences.get(key), true] : [null, false];
    },
    "plugin:store|set": (a) => void preferences.set(a.key as string, a.value),
    "plugin:event|listen": (a) => a.handler,
    "plugin:event|unlisten": () => null,
    "plugin:app|version": () => "0.1.39",
    "plugin:app|name": () => "Vintrel",
  };

  const run = (call: HostCall): Promise<unknown> => {
    const rejection = rejections.get(call.name);
    if (rejection !== undefined) return Promise.reject(rejection);
    const answer = answers[call.name];
    if (answer === undefined) return Promise.reject(`Command ${call.name} not found`);
    try {
      return Promise.resolve(answer(call.args));
    } catch (error) {
      return Promise.reject(error);
    }
  };

  const bridge = {
    platform: "linux",
    desktop: true,
    invoke(name: string, args: Args) {
      const call = { name, args: structuredClone(args ?? {}) };
      calls.push(call);
      const answer = run(call);
      if (!holding.has(name)) return answer;
      // Answered at once, as the native side does, and delivered when the test says so.
      answer.catch(() => undefined);
      return new Promise((resolve, reject) => {
        const list = held.get(name) ?? [];
        list.push({ answer, resolve, reject });
        held.set(name, list);
      });
    },
    addListener(event: string, handler: (payload: unknown) => void) {
      listeners.set(nextListener, { event, handler });
      return nextListener++;
    },
    removeListener(id: number) {
      listeners.delete(id);
    },
  };

  const host: TestHost = {
    calls,
    files,
    preferences,
    rejections,
    openDialog: null,
    saveDialog: null,
    startupFile: null,
    hold: (...names) => names.forEach((name) => holding.add(name)),
    async answer(name, index) {
      const entry = held.get(name)?.[index];
      if (entry === undefined) throw new Error(`no held call ${index} of ${name}`);
      await entry.answer.then(entry.resolve, entry.reject);
      await settle();
    },
    emit(event, payload) {
      for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
    },
    names: () => calls.map((call) => call.name),
  };

  // Under jsdom the window is the global object itself.
  if (typeof window === "undefined") vi.stubGlobal("window", { vintrel: bridge });
  else vi.stubGlobal("vintrel", bridge);
  return host;
}

/** Lets every answer already given run to its end. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
