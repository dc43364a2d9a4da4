// Opening the pointer test page from a test, with an outline of a few named items.
import { resolve } from "node:path";
import type { Page } from "@playwright/test";
import { generatePositions } from "../../model/positions";
import { openApp, type FakeBridgeConfig } from "../fakeBridge";
import type { RootStore } from "../../app/RootStore";

export interface TestItemRecord {
  id: string;
  parent_id: string;
  position: string;
  text: string;
  finished: boolean;
  finishedAt: string | null;
  trashed: boolean;
  trashedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface TestOutline {
  items: TestItemRecord[];
  selection?: string[];
  path?: string[];
  /** The height of the bare column headers, 40 px by default. */
  headerHeight?: number;
  /** "views": the application's own columns and rows instead of the bare ones. */
  rows?: "bare" | "views";
}

export interface TestPageWindow {
  __outline?: TestOutline;
  __renders: Record<string, number>;
  __store: RootStore;
}

const stamp = "2025-03-01T10:00:00.000Z";

/** An item id made from a short name: "b" gives "b" and 23 zeros. */
export const itemId = (name: string): string => name.padEnd(24, "0");

/** Items named by their text, in sibling order; a child names its parent: ["Task", "Folder"]. */
export function outlineOf(entries: Array<[text: string, parent?: string]>): TestItemRecord[] {
  const parentOf = ([, parent]: [string, string?]) =>
    parent === undefined ? "root" : itemId(parent.toLowerCase());
  const counts = new Map<string, number>();
  for (const entry of entries) counts.set(parentOf(entry), (counts.get(parentOf(entry)) ?? 0) + 1);
  const keys = new Map([...counts].map(([parent, n]) => [parent, generatePositions(n)]));
  return entries.map((entry) => {
    const parent = parentOf(entry);
    return {
      id: itemId(entry[0].toLowerCase()),
      parent_id: parent,
      position: keys.get(parent)?.shift() ?? "",
      text: entry[0],
      finished: false,
      finishedAt: null,
      trashed: false,
      trashedAt: null,
      createdAt: stamp,
      updatedAt: stamp,
    };
  });
}

const pagePath = resolve(import.meta.dirname, "pointer.html");

export async function openOutline(
  page: Page,
  outline: TestOutline,
  config: FakeBridgeConfig = {},
): Promise<void> {
  await page.addInitScript((given) => {
    (window as unknown as TestPageWindow).__outline = given;
  }, outline);
  await openApp(page, config, `/@fs${pagePath}`);
  await page.locator(".item-container").first().waitFor();
}

/** Runs `read` in the page with the page's store; it must use nothing from its surroundings. */
export function inStore<T, A = undefined>(
  page: Page,
  read: (store: RootStore, arg: A) => T,
  arg?: A,
): Promise<T> {
  return page.evaluate(
    ([source, given]) => {
      const run = new Function(`return (${source as string})`)() as (s: unknown, a: unknown) => T;
      return run((window as unknown as TestPageWindow).__store, given);
    },
    [read.toString(), arg] as const,
  );
}
