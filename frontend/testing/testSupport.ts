import { afterEach, beforeEach, vi } from "vitest";
import { Triggers } from "../shared/triggers";
import type { Operation } from "../model/operations";
import type { ItemData } from "../model/Item";
import { createRootStore, type RootStore, type RootStoreOptions } from "../app/RootStore";
import { registerFormats } from "../model/schema";

registerFormats();

// The stores write a console line for every transaction step; tests read them through the spies.
beforeEach(() => {
  quietConsole();
});
afterEach(() => {
  vi.restoreAllMocks();
});

/** A 24-character id made from a short name, such as id("a") = "a" followed by 23 zeros. */
export function id(name: string): string {
  return name.padEnd(24, "0");
}

export type FixtureRecord = Partial<ItemData> & { id: string };

/** The whole stored record of the `n`th unfinished top-level task, as a document holds it. */
export function taskRecord(key: string, n: number, stamp: string) {
  return {
    id: key,
    parent_id: "root",
    position: `a${n}`,
    text: `Task ${n}`,
    finished: false,
    finishedAt: null,
    trashed: false,
    trashedAt: null,
    createdAt: stamp,
    updatedAt: stamp,
  };
}

/** A store whose pool holds the given records, loaded inside a test transaction. */
export function storeWith(records: FixtureRecord[], options: RootStoreOptions = {}): RootStore {
  const store = createRootStore({ desktopRuntime: false, ...options });
  if (records.length > 0) {
    store.transactions.transaction(
      () => {
        for (const record of records) store.pool.addItem({ parent_id: "root", ...record });
      },
      Triggers.testArrange,
      "test",
    );
  }
  return store;
}

/** Runs `fn` in a test transaction and gives back the operations it committed. */
export function recorded(store: RootStore, fn: () => void): Operation[] {
  return store.transactions.transaction(fn, Triggers.testAct, "test")?.operations ?? [];
}

/** The console spies (made anew, or the ones already in place). */
export function quietConsole() {
  return {
    log: vi.spyOn(console, "log").mockImplementation(() => undefined),
    info: vi.spyOn(console, "info").mockImplementation(() => undefined),
    warn: vi.spyOn(console, "warn").mockImplementation(() => undefined),
    error: vi.spyOn(console, "error").mockImplementation(() => undefined),
  };
}
