// Small outlines for the command tests: an open document whose items are named by their text.
import { runInAction } from "mobx";
import type { AnyCommand } from "../commands/Command";
import type { Item } from "../model/Item";
import type { RootStore } from "../app/RootStore";
import { id, storeWith, type FixtureRecord } from "./testSupport";

export { id };

/** A record named by one word: its id is made from the name and its text is the name. */
export function named(name: string, position: string, parent = "root"): FixtureRecord {
  return { id: id(name), text: name, position, parent_id: parent === "root" ? "root" : id(parent) };
}

/** An open document holding the records. */
export function documentWith(records: FixtureRecord[]): RootStore {
  const store = storeWith(records);
  store.file.setCurrentFile("/doc.vrl");
  return store;
}

/** The texts of the children of a parent ("root" or a name), in position order. */
export function childTexts(store: RootStore, parent = "root"): string[] {
  return store.pool.getItemsByParentId(parent === "root" ? "root" : id(parent)).map((i) => i.text);
}

export function item(store: RootStore, name: string): Item {
  const found = store.pool.getItemById(id(name));
  if (found === undefined) throw new Error("no item " + name);
  return found;
}

/** Selects the named items (the first is the anchor) and opens the anchor, as a click would. */
export function select(store: RootStore, ...names: string[]): void {
  runInAction(() => {
    store.ui.selection.replace(names.map(id));
    if (names.length > 0) store.ui.openFolder(id(names[0]));
  });
}

/** The selection as names. */
export function selectedTexts(store: RootStore): string[] {
  return store.ui.selection.map((selected) => store.pool.getItemById(selected)?.text ?? selected);
}

export function run(store: RootStore, command: AnyCommand): void {
  store.commands.executeCommand(command);
}

/** A promise and the functions that settle it, for a clipboard that answers when told. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise callback run. */
export async function settle(): Promise<void> {
  for (let n = 0; n < 20; n += 1) await Promise.resolve();
}
