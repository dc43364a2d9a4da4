// Outlines for the view tests, written as a document file, and the ways to show one in the page.
import type { Page } from "@playwright/test";
import { generatePositions } from "../model/positions";
import type { RootStore } from "../app/RootStore";
import { openApp, type FakeBridgeConfig } from "./fakeBridge";

export interface OutlineRow {
  /** A short name of lower-case letters and digits, at most 11 characters; it gives the item's id. */
  name: string;
  text?: string;
  finished?: boolean;
  children?: OutlineRow[];
}

export const DOCUMENT_PATH = "/home/ana/Documents/Groceries.vrl";

/** Two characters per letter of the name, so that no two names share an id ("b" and "b0" would). */
export function itemId(name: string): string {
  const code = [...name].map((letter) => letter.charCodeAt(0).toString(36)).join("");
  return code.padEnd(24, "0");
}

const STAMP = "2026-03-07T10:00:00.000Z";

/** The document text of an outline: every row as one record, children after their parent. */
export function documentText(rows: readonly OutlineRow[]): string {
  const records: object[] = [];
  const add = (level: readonly OutlineRow[], parent: string) => {
    const positions = generatePositions(level.length);
    level.forEach((row, at) => {
      records.push({
        id: itemId(row.name),
        parent_id: parent,
        position: positions[at],
        text: row.text ?? row.name,
        finished: row.finished ?? false,
        finishedAt: row.finished === true ? STAMP : null,
        trashed: false,
        trashedAt: null,
        createdAt: STAMP,
        updatedAt: STAMP,
      });
      add(row.children ?? [], itemId(row.name));
    });
  };
  add(rows, "root");
  return JSON.stringify(records);
}

/** `count` top-level rows named r0, r1, … with the text "Item <n>". */
export function flatRows(count: number): OutlineRow[] {
  return Array.from({ length: count }, (_, at) => ({ name: `r${at}`, text: `Item ${at}` }));
}

/**
 * Opens the page with the document handed over at launch, as the host does for a document named on
 * the command line, in a window `width` by `height` pixels.
 */
export async function openOutline(
  page: Page,
  rows: readonly OutlineRow[],
  options: { width?: number; height?: number; bridge?: FakeBridgeConfig } = {},
): Promise<void> {
  await page.setViewportSize({ width: options.width ?? 1400, height: options.height ?? 800 });
  const files = { ...options.bridge?.files, [DOCUMENT_PATH]: documentText(rows) };
  await openApp(page, { ...options.bridge, startupFile: DOCUMENT_PATH, files });
  await page.locator(".columns-container").waitFor();
  await page.waitForFunction(() => window.__vintrelTest !== undefined);
  await page.evaluate(() => document.fonts.ready);
}

/**
 * Runs `fn` on the page's stores as one action. It is sent as source text, so it may use only its
 * two parameters.
 */
export function inStore<R, A = undefined>(
  page: Page,
  fn: (store: RootStore, arg: A) => R,
  arg?: A,
): Promise<R> {
  return page.evaluate(
    ({ source, value }) =>
      window.__vintrelTest!.act((store) => (0, eval)(`(${source})`)(store, value) as R),
    { source: fn.toString(), value: arg as A },
  );
}

/** Runs `fn` on the page's stores in a transaction of its own; sent as source text, like `inStore`. */
export function inTransaction<A = undefined>(
  page: Page,
  fn: (store: RootStore, arg: A) => void,
  arg?: A,
): Promise<void> {
  return page.evaluate(
    ({ source, value }) =>
      window.__vintrelTest!.change((store) => (0, eval)(`(${source})`)(store, value)),
    { source: fn.toString(), value: arg as A },
  );
}

export function row(page: Page, name: string) {
  return page.locator(`.item-container[data-id="${itemId(name)}"]`);
}

export function editor(page: Page, name: string) {
  return row(page, name).locator(".editor");
}
