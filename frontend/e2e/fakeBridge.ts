// The native side as the page's tests see it: an in-page stand-in for `window.vintrel`, installed
// before any page script runs. Everything it is asked is recorded in `window.__bridge.calls`.
import { test as base, type Page } from "@playwright/test";

export interface FakeBridgeConfig {
  platform?: string;
  /** The host's update target; "linux-x86_64" unless given. */
  updateTarget?: string;
  /** The user's home folder as the host gives it; "/home/alice" unless given. */
  home?: string;
  /** The document handed over at launch, answered once by get_startup_file. */
  startupFile?: string | null;
  /** Text files by path, read by plugin:fs|read_text_file and written by saves. */
  files?: Record<string, string>;
  /** configuration.json, key by key (each value as stored, usually {value}). */
  preferences?: Record<string, unknown>;
  printers?: { name: string; state: string; is_default: boolean }[];
  /** What the open and save dialogs answer (null: cancelled). */
  openDialog?: string | string[] | null;
  saveDialog?: string | null;
  clipboard?: string;
  update?: { version: string; date: string | null; body: string | null; available: boolean };
  /**
   * How download_and_install_update answers, attempt by attempt (the last one repeats). With it
   * set, the fake keeps the pending update as the native side does: a check that finds one stores
   * it, each install takes it, and an install with none pending is refused.
   */
  install?: FakeInstallAttempt[];
  /** Commands answered with a rejection text. */
  rejections?: Record<string, string>;
  /** Commands answered only after that many milliseconds. */
  delays?: Record<string, number>;
}

export interface FakeInstallAttempt {
  /** Payloads sent as "update-download-event" before the command answers. */
  events?: unknown[];
  /** Rejects with this text after the events. */
  reject?: string;
  /** Stays pending after the events until settleInstall(). */
  hold?: boolean;
}

export interface BridgeCall {
  name: string;
  args: Record<string, unknown>;
}

// Runs in the page, so it must not use anything from its surroundings.
function installFakeBridge(config: FakeBridgeConfig) {
  const files: Record<string, string> = { ...(config.files ?? {}) };
  const preferences: Record<string, unknown> = { ...(config.preferences ?? {}) };
  let startupFile = config.startupFile ?? null;
  let clipboard = config.clipboard ?? "";
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const emit = (event: string, payload: unknown) => {
    for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
  };
  let updatePending = false;
  let installAttempts = 0;
  let heldInstall: { resolve(value: null): void; reject(error: string): void } | null = null;

  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    show_window: () => null,
    get_startup_file: () => {
      const path = startupFile;
      startupFile = null;
      return path;
    },
    atomic_write: (a) => {
      files[a.filePath as string] = a.content as string;
      return null;
    },
    get_all_printers: () => config.printers ?? [],
    print: () => null,
    check_for_update: () => {
      const info = config.update ?? { version: "", date: null, body: null, available: false };
      if (info.available) updatePending = true;
      return info;
    },
    download_and_install_update: () => {
      const attempts = config.install;
      if (!attempts?.length) return null;
      if (!updatePending) throw "No pending update. Please check for updates first.";
      updatePending = false;
      const attempt = attempts[Math.min(installAttempts++, attempts.length - 1)];
      for (const payload of attempt.events ?? []) emit("update-download-event", payload);
      if (attempt.reject !== undefined) throw attempt.reject;
      if (!attempt.hold) return null;
      return new Promise((resolve, reject) => (heldInstall = { resolve, reject }));
    },
    "plugin:event|listen": (a) => a.handler,
    "plugin:event|unlisten": () => null,
    "plugin:store|load": () => 1,
    "plugin:store|get": (a) => {
      const key = a.key as string;
      return key in preferences ? [preferences[key], true] : [null, false];
    },
    "plugin:store|set": (a) => {
      preferences[a.key as string] = a.value;
      return null;
    },
    "plugin:store|save": () => null,
    "plugin:fs|read_text_file": (a) => {
      const path = a.path as string;
      if (!(path in files))
        throw `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;
      return files[path];
    },
    "plugin:fs|write_text_file": (a) => {
      files[a.path as string] = a.data as string;
      return null;
    },
    "plugin:fs|exists": (a) => (a.path as string) in files,
    "plugin:dialog|open": () => config.openDialog ?? null,
    "plugin:dialog|save": () => config.saveDialog ?? null,
    "plugin:clipboard-manager|read_text": () => clipboard,
    "plugin:clipboard-manager|write_text": (a) => {
      clipboard = a.text as string;
      return null;
    },
    "plugin:app|name": () => "Vintrel",
    "plugin:app|version": () => "0.1.39",
    "plugin:process|restart": () => null,
    "plugin:window|set_focus": () => null,
  };

  const bridge = {
    platform: config.platform ?? "linux",
    updateTarget: config.updateTarget ?? "linux-x86_64",
    home: config.home ?? "/home/alice",
    desktop: true,
    invoke(name: string, args: Record<string, unknown>) {
      // Bytes are kept as the list of their values, as the host reads them.
      const copy = JSON.stringify(args ?? {}, (_, value: unknown) =>
        value instanceof Uint8Array ? Array.from(value) : value,
      );
      calls.push({ name, args: JSON.parse(copy) as Record<string, unknown> });
      const reply = () => {
        const rejection = config.rejections?.[name];
        if (rejection !== undefined) return Promise.reject(rejection);
        const answer = answers[name];
        if (!answer) return Promise.reject(`Command ${name} not found`);
        try {
          return Promise.resolve(answer(args ?? {}));
        } catch (error) {
          return Promise.reject(error);
        }
      };
      const delay = config.delays?.[name];
      if (delay === undefined) return reply();
      return new Promise((resolve) => setTimeout(resolve, delay)).then(reply);
    },
    addListener(event: string, handler: (payload: unknown) => void) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    removeListener(id: number) {
      listeners.delete(id);
    },
  };
  Object.defineProperty(window, "vintrel", { value: Object.freeze(bridge) });
  Object.defineProperty(window, "__bridge", {
    value: {
      calls,
      files,
      preferences,
      get clipboard() {
        return clipboard;
      },
      emit,
      settleInstall(rejection: string | null) {
        const held = heldInstall;
        heldInstall = null;
        if (!held) throw new Error("no install is held");
        if (rejection === null) held.resolve(null);
        else held.reject(rejection);
      },
    },
  });
}

/** Opens the page (or another one, by its address) with the fake bridge in place. */
export async function openApp(page: Page, config: FakeBridgeConfig = {}, url = "/"): Promise<void> {
  await page.addInitScript(installFakeBridge, config);
  await page.goto(url);
}

export function bridgeCalls(page: Page): Promise<BridgeCall[]> {
  return page.evaluate(
    () => (window as unknown as { __bridge: { calls: BridgeCall[] } }).__bridge.calls,
  );
}

export function bridgeFiles(page: Page): Promise<Record<string, string>> {
  return page.evaluate(
    () => (window as unknown as { __bridge: { files: Record<string, string> } }).__bridge.files,
  );
}

export function emitNative(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(
    ([e, p]) =>
      (window as unknown as { __bridge: { emit(e: string, p: unknown): void } }).__bridge.emit(
        e,
        p,
      ),
    [event, payload] as const,
  );
}

/** Ends a held download_and_install_update: resolves it, or rejects it with `rejection`. */
export function settleInstall(page: Page, rejection: string | null = null): Promise<void> {
  return page.evaluate(
    (r) =>
      (
        window as unknown as { __bridge: { settleInstall(r: string | null): void } }
      ).__bridge.settleInstall(r),
    rejection,
  );
}

export const test = base;
export { expect } from "@playwright/test";
