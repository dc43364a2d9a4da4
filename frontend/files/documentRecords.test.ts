import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Triggers } from "../shared/triggers";
import { Item } from "../model/Item";
import { id, quietConsole, recorded, storeWith, taskRecord } from "../testing/testSupport";
import {
  documentTextToSave,
  MADE_AFTER_FRAME_FROM,
  prepareDocumentRecords,
} from "./documentRecords";
import { OpenFileCommand } from "./OpenFileCommand";
import { installTestHost, settle, type TestHost } from "../testing/testHost";

const PATH = "/docs/list.vrl";
const STAMP = "2026-03-07T10:00:00.000Z";

const record = (n: number) => taskRecord(id(`i${n}`), n, STAMP);
const documentOf = (count: number) =>
  JSON.stringify(Array.from({ length: count }, (_, n) => record(n)));

/** Counts the records written anew, as opposed to the ones an item kept. */
const recordWrites = () =>
  vi.spyOn(Item.prototype as unknown as { writeValidRecord(): string }, "writeValidRecord");

let host: TestHost;
beforeEach(() => {
  host = installTestHost();
  quietConsole();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the records of a document just opened", () => {
  it("are written ahead, so the first save writes only the one that changed", async () => {
    const store = storeWith([], { desktopRuntime: true });
    host.files.set(PATH, documentOf(3));
    store.commands.executeCommand(new OpenFileCommand(Triggers.OpenFileWithMouse, { path: PATH }));
    await settle();
    await settle();

    const writes = recordWrites();
    store.transactions.transaction(
      () => store.pool.getItemById(id("i1"))?.updateText("Changed"),
      Triggers.testAct,
      "transaction",
    );
    await settle();
    expect(writes).toHaveBeenCalledTimes(1);

    const saved = host.files.get(PATH) as string;
    expect((JSON.parse(saved) as { text: string }[]).map((r) => r.text)).toEqual([
      "Task 0",
      "Changed",
      "Task 2",
    ]);
    // The same bytes as when every record is written from scratch.
    const fresh = storeWith([]);
    fresh.pool.JSONToPool(saved);
    expect(fresh.pool.poolToJSON()).toBe(saved);
  });

  it.each([
    ["are not written once another file command has started", 0, 0],
    ["stop at the end of the slice in which another file command started", 1, 256],
    ["are all written, slice by slice, while the document stays open", 99, 600],
  ])("%s", async (_name, openSlices, written) => {
    const store = storeWith([]);
    store.pool.JSONToPool(documentOf(600));
    // Every look at the clock finds a slice's time used up.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 100));
    let looks = 0;
    const writes = recordWrites();
    await prepareDocumentRecords(store, () => looks++ < openSlices);
    expect(writes).toHaveBeenCalledTimes(written);
  });
});

describe("the text of a save before the records are written ahead", () => {
  // Ids of their own: the shared fixture's repeat from ten records on, which a load mends.
  const distinctId = (n: number) => id(`i${n}z`);
  const text = JSON.stringify(
    Array.from({ length: 600 }, (_, n) => ({ ...record(n), id: distinctId(n) })),
  );

  // Each item's change while the save's records are still being written, slice by slice.
  it.each<[string, (item: Item) => void]>([
    ["changes its text", (item) => item.updateText("Changed")],
    ["has its dates read", (item) => void item.createdAt],
    ["is removed", (item) => item.store.pool.removeItemByItem(item)],
  ])("is the document as it stood when an item %s meanwhile", async (_name, change) => {
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    // Every look at the clock finds a slice's time used up.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 100));

    const saved = documentTextToSave(store);
    expect(saved).toBeInstanceOf(Promise);
    recorded(store, () => {
      change(store.pool.getItemById(distinctId(599)) as Item);
      store.pool.getItemById(distinctId(1))?.updateText("Also changed");
    });
    expect(await saved).toBe(text);
    // The records written for that save serve the next one where the items still hold them.
    const writes = recordWrites();
    const next = JSON.parse(await documentTextToSave(store)) as { text: string }[];
    expect(next[1].text).toBe("Also changed");
    expect(writes.mock.calls.length).toBeLessThanOrEqual(2);
  });

  // From this many records the commit's own task writes none of them: the key that made the
  // commit shows its change first.
  it("of a large document writes no record in the commit's own task", async () => {
    const store = storeWith([]);
    store.pool.JSONToPool(
      JSON.stringify(
        Array.from({ length: MADE_AFTER_FRAME_FROM }, (_, n) => ({
          ...record(n),
          id: distinctId(n),
        })),
      ),
    );
    const writes = recordWrites();
    const saved = documentTextToSave(store);
    expect(writes).toHaveBeenCalledTimes(0);
    const records = JSON.parse(await saved) as { id: string }[];
    expect([records.length, records[1].id]).toEqual([MADE_AFTER_FRAME_FROM, distinctId(1)]);
    expect(writes).toHaveBeenCalledTimes(MADE_AFTER_FRAME_FROM);
  });

  it("is written at once when every record is written", () => {
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    const first = store.pool.poolToJSON();
    expect(documentTextToSave(store)).toBe(first);
  });
});
