import { describe, expect, it, vi } from "vitest";
import { Triggers } from "../shared/triggers";
import type { Transaction } from "../commands/Transaction";
import type { Item } from "./Item";
import { joinDocumentTexts, type PoolStore } from "./PoolStore";
import { id, recorded, storeWith, taskRecord } from "../testing/testSupport";

const [A, B, C, D, P] = [id("a"), id("b"), id("c"), id("d"), id("p")];
const DATE = "2025-03-01T14:05:09.120Z";
// The text of a record with only its id set, and these keys after the ten.
const full = (key: string, extra = "") =>
  `{"id":"${key}","parent_id":"root","position":"a0","text":"","finished":false,"finishedAt":null,"trashed":false,"trashedAt":null,"createdAt":null,"updatedAt":null${extra}}`;

function threeItems() {
  return storeWith([
    { id: A, position: "a1", text: "A" },
    { id: B, position: "a0", text: "B" },
    { id: C, position: "a0", parent_id: A, text: "C" },
  ]);
}

function summary(store: ReturnType<typeof storeWith>, fn: (pool: PoolStore) => void) {
  return recorded(store, () => fn(store.pool)).map((op) =>
    op.type === "update" ? `update ${op.property}` : `${op.type} ${op.itemId.slice(0, 1)}`,
  );
}

describe("PoolStore operations", () => {
  it.each([
    ["addItem", (pool: PoolStore) => pool.addItem({ id: id("d"), position: "a2" }), ["add d"]],
    ["removeItemById", (pool: PoolStore) => pool.removeItemById(B), ["remove b"]],
    [
      "removeItemByItem of an item not in the pool",
      (pool: PoolStore) => {
        const item = pool.getItemById(B) as Item;
        pool.removeItemByItem(item);
        pool.removeItemByItem(item);
      },
      ["remove b"],
    ],
    ["clear", (pool: PoolStore) => pool.clear(), ["remove a", "remove b", "remove c"]],
    [
      "trashItemById",
      (pool: PoolStore) => pool.trashItemById(A),
      [
        "update trashed",
        "update trashedAt",
        "update updatedAt",
        "update parent_id",
        "update updatedAt",
      ],
    ],
  ])("%s reports %j", (_name, act, expected) => {
    expect(summary(threeItems(), act)).toEqual(expected);
  });

  it("records each removed item as it was when the pool was emptied", () => {
    const store = threeItems();
    const c = store.pool.getItemById(C) as Item;
    const operations = recorded(store, () => {
      store.pool.clear();
      c.updateField("text", "changed after");
    });
    expect(operations.map((op) => (op.type === "update" ? op.newValue : op.itemData.text))).toEqual(
      ["A", "B", "C", "changed after"],
    );
  });

  it("reports an emptied pool as nothing", () => {
    const store = storeWith([]);
    expect(summary(store, (pool) => pool.clear())).toEqual([]);
  });

  it.each([
    ["removeItemById", (pool: PoolStore) => pool.removeItemById(id("x"))],
    ["trashItemById", (pool: PoolStore) => pool.trashItemById(id("x"))],
  ])("%s of an unknown id fails and changes nothing", (_name, act) => {
    const store = threeItems();
    expect(() => recorded(store, () => act(store.pool))).toThrow(
      new Error(`Item with id ${id("x")} not found`),
    );
    expect(store.pool.items).toHaveLength(3);
  });

  it("records the added item's whole record", () => {
    const store = storeWith([]);
    const [operation] = recorded(store, () => store.pool.addItem({ id: A, position: "a0" }));
    expect(operation).toEqual({
      type: "add",
      itemId: A,
      itemData: store.pool.getItemById(A)?.toPlain(),
    });
  });

  it("stamps both dates of an added item with one new moment", () => {
    const store = storeWith([]);
    const old = new Date(Date.UTC(2020, 0, 1));
    let item: Item | undefined;
    recorded(store, () => {
      item = store.pool.addItem({ id: A, position: "a0", createdAt: old, updatedAt: old });
    });
    expect(item?.createdAt).not.toEqual(old);
    expect(item?.createdAt).toBe(item?.updatedAt);
  });

  it("lists children by key, equal keys in pool order, and nobody's trashed items", () => {
    const store = storeWith([
      { id: A, position: "a1" },
      { id: B, position: "a0" },
      { id: C, position: "a1" },
      { id: id("d"), position: "Zz" },
    ]);
    expect(store.pool.getItemsByParentId("root").map((item) => item.id)).toEqual([
      id("d"),
      B,
      A,
      C,
    ]);
    recorded(store, () => store.pool.trashItemById(B));
    const trashed = store.pool.getItemById(B) as Item;
    expect(trashed).toMatchObject({ trashed: true, parent_id: "trash" });
    expect(trashed.trashedAt).toBeInstanceOf(Date);
    expect(store.pool.getItemsByParentId("root").map((item) => item.id)).toEqual([id("d"), A, C]);
    expect(store.pool.getItemsByParentId("trash")).toEqual([trashed]);
  });

  // Children that join in key order are known to be in order as they come; whatever changes the
  // order afterwards must have them sorted again.
  it.each<[string, (pool: PoolStore) => void, string[]]>([
    ["nothing", () => undefined, [A, B]],
    [
      "a child added last with a lower key",
      (pool) => pool.addItem({ id: C, parent_id: P, position: "a0" }),
      [C, A, B],
    ],
    [
      "a child added between the others",
      (pool) => pool.addItem({ id: C, parent_id: P, position: "a1V" }),
      [A, C, B],
    ],
    // Equal keys stand in pool order: the newest item comes after the one it ties with.
    [
      "a child added with the first one's key",
      (pool) => pool.addItem({ id: C, parent_id: P, position: "a1" }),
      [A, C, B],
    ],
    [
      "a child added with the last one's key",
      (pool) => pool.addItem({ id: C, parent_id: P, position: "a2" }),
      [A, B, C],
    ],
    // More than are put in place one by one: they are sorted with the others.
    [
      "twenty children added between the others, the last first",
      (pool) => {
        for (let n = 19; n >= 0; n--)
          pool.addItem({
            id: id(`n${n}`),
            parent_id: P,
            position: `a1${"ABCDEFGHIJKLMNOPQRST"[n]}`,
          });
      },
      [A, ...Array.from({ length: 20 }, (_, n) => id(`n${n}`)), B],
    ],
    ["a child given a lower key", (pool) => pool.getItemById(B)?.updatePosition("a0"), [B, A]],
    [
      "an item earlier in the pool moved in with a higher key",
      (pool) => pool.getItemById(D)?.updateParentId(P),
      [A, B, D],
    ],
  ])("lists children in key order after %s", (_name, change, expected) => {
    const store = storeWith([
      { id: P, position: "a0" },
      { id: D, position: "a5" },
      { id: A, parent_id: P, position: "a1" },
      { id: B, parent_id: P, position: "a2" },
    ]);
    expect(store.pool.getItemsByParentId(P).map((item) => item.id)).toEqual([A, B]);
    recorded(store, () => change(store.pool));
    expect(store.pool.getItemsByParentId(P).map((item) => item.id)).toEqual(expected);
  });

  it("keeps the trashed item's children naming it", () => {
    const store = threeItems();
    recorded(store, () => store.pool.trashItemById(A));
    expect(store.pool.getItemsByParentId(A).map((item) => item.id)).toEqual([C]);
  });

  it("follows moves, key changes and id changes in its lookups", () => {
    const store = threeItems();
    const [a, b, c] = [A, B, C].map((key) => store.pool.getItemById(key) as Item);
    recorded(store, () => {
      c.parent_id = "root";
      c.position = "a2";
      b.position = "a3";
      a.id = id("e");
    });
    expect(store.pool.getItemsByParentId("root")).toEqual([a, c, b]);
    expect(store.pool.getItemById(A)).toBeUndefined();
    expect(store.pool.getItemById(id("e"))).toBe(a);
    expect(store.pool.getItemsByParentId(A)).toEqual([]);
  });

  it("finds the first of repeated ids, and the next one once the first is gone", () => {
    const store = storeWith([
      { id: A, text: "first" },
      { id: A, text: "second" },
    ]);
    expect(store.pool.getItemById(A)?.text).toBe("first");
    recorded(store, () => store.pool.removeItemById(A));
    expect(store.pool.getItemById(A)?.text).toBe("second");
  });

  it("gives a new list on every call", () => {
    const store = threeItems();
    const first = store.pool.getItemsByParentId("root");
    first.pop();
    expect(store.pool.getItemsByParentId("root")).toHaveLength(2);
  });
});

// A take of the records goes on from the last one: it must give what a take from scratch gives.
describe("a take of the records after another", () => {
  const ids = Array.from({ length: 12 }, (_, n) => id(`k${String(n).padStart(2, "0")}x`));
  const loaded = JSON.stringify(ids.map((key, n) => taskRecord(key, n, DATE)));
  const item = (pool: PoolStore, n: number) => pool.getItemById(ids[n]) as Item;
  // The text of every record written anew, in pool order.
  const fromScratch = (pool: PoolStore) =>
    `[${pool.items.map((each) => each.documentRecord().json).join(",")}]`;

  // The last take found the loaded records unwritten, or all of them written.
  describe.each<[string, (pool: PoolStore) => void]>([
    ["unwritten", (pool) => void pool.takeDocumentRecords()],
    [
      "written",
      (pool) => {
        pool.poolToJSON();
        pool.takeDocumentRecords();
      },
    ],
  ])("with the records %s at the last take", (_state, before) => {
    it.each<[string, (pool: PoolStore) => void]>([
      ["nothing", () => undefined],
      ["a text changed", (pool) => item(pool, 3).updateText("Changed")],
      [
        "the first and the last changed",
        (pool) => {
          item(pool, 0).updateFinished(true);
          item(pool, 11).updateText("Last");
        },
      ],
      [
        "an item added",
        (pool) => void pool.addItem({ id: id("new"), position: "b0", text: "New" }),
      ],
      [
        "an item added, then changed",
        (pool) => {
          pool.addItem({ id: id("new"), position: "b0", text: "New" }).updateText("Renamed");
        },
      ],
      ["an item removed", (pool) => pool.removeItemById(ids[4])],
      [
        "an item removed and one added",
        (pool) => {
          pool.removeItemById(ids[4]);
          pool.addItem({ id: id("new"), position: "b0" });
        },
      ],
      ["an item trashed", (pool) => pool.trashItemById(ids[5])],
      [
        "two items swapped",
        (pool) => {
          item(pool, 1).updatePosition("a9");
          item(pool, 9).updatePosition("a1");
        },
      ],
      [
        "some records written ahead, one changed",
        (pool) => {
          void item(pool, 2).documentRecord();
          void item(pool, 6).documentRecord();
          item(pool, 7).updateText("Seven");
        },
      ],
      [
        "the pool cleared and an item added",
        (pool) => {
          pool.clear();
          pool.addItem({ id: id("new"), position: "a0" });
        },
      ],
    ])("is the document as it stands after %s", (_name, change) => {
      const store = storeWith([]);
      store.pool.JSONToPool(loaded);
      before(store.pool);
      recorded(store, () => change(store.pool));
      const taken = store.pool.poolToJSON();
      expect(taken).toBe(fromScratch(store.pool));
      expect(store.pool.poolToJSON()).toBe(taken);
    });
  });

  // A save joins its take's texts after the commit's task, and the next take goes on from them.
  it.each<[string, boolean]>([
    ["still joining", false],
    ["given back", true],
  ])("leaves a save %s the document as it stood at its take", (_name, givenBack) => {
    const store = storeWith([]);
    store.pool.JSONToPool(loaded);
    store.pool.poolToJSON();
    const first = store.pool.takeDocumentRecords();
    const before = fromScratch(store.pool);
    if (givenBack) {
      expect(joinDocumentTexts(first.texts)).toBe(before);
      store.pool.giveBack(first);
    }
    recorded(store, () => {
      item(store.pool, 3).updateText("Changed");
      store.pool.addItem({ id: id("new"), position: "b0", text: "New" });
    });
    const second = store.pool.takeDocumentRecords();
    // Given back, the texts are written into again rather than copied.
    expect(second.texts === first.texts).toBe(givenBack);
    if (!givenBack) expect(joinDocumentTexts(first.texts)).toBe(before);
    expect(joinDocumentTexts(second.texts)).toBe(fromScratch(store.pool));
  });

  it.each([[[]], [["{}"]], [["{1}", "{2}", "{3}"]]])(
    "joins %j and leaves the texts as they were",
    (texts: string[]) => {
      const copy = texts.slice();
      expect(joinDocumentTexts(texts)).toBe(`[${copy.join(",")}]`);
      expect(texts).toEqual(copy);
    },
  );

  it("is the document loaded after another", () => {
    const store = storeWith([]);
    store.pool.JSONToPool(loaded);
    store.pool.poolToJSON();
    const other = `[${full(id("other"))}]`;
    store.pool.JSONToPool(other);
    expect(store.pool.poolToJSON()).toBe(other);
  });

  it("fails on a record made invalid since, and goes on once it is mended", () => {
    const store = storeWith([]);
    store.pool.JSONToPool(loaded);
    store.pool.poolToJSON();
    recorded(store, () => item(store.pool, 3).updateField("parent_id", "Root"));
    expect(() => store.pool.poolToJSON()).toThrow(/^Validation failed: /);
    recorded(store, () => item(store.pool, 3).updateField("parent_id", "root"));
    expect(store.pool.poolToJSON()).toBe(fromScratch(store.pool));
  });
});

describe("document text", () => {
  it("writes an empty pool as []", () => {
    expect(storeWith([]).pool.poolToJSON()).toBe("[]");
  });

  it("writes what it read, byte for byte", () => {
    const text =
      `[{"id":"${A}","parent_id":"root","position":"a0V","text":"Café ☕ \\"quoted\\" \\\\ \\u0001 𝄞","finished":true,"finishedAt":"${DATE}","trashed":false,"trashedAt":null,"createdAt":"2024-12-31T23:59:59.999Z","updatedAt":"2025-01-01T00:00:00.001Z","zeta":{"deep":[1,2.5,"x",null,true]},"__proto__":{"polluted":true},"store":"not a store","toPlain":7,"10":"ten","2":"two","constructor":null,"nested":{"9":1,"1":{"3":0,"b":1}}},` +
      `{"id":"${B}","parent_id":"${A}","position":"Zz","text":"","finished":false,"finishedAt":null,"trashed":true,"trashedAt":"${DATE}","createdAt":null,"updatedAt":null}]`;
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    expect(store.pool.poolToJSON()).toBe(text);
    const item = store.pool.getItemById(A) as Item;
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(item)).not.toHaveProperty("polluted");
    expect(item.store).toBe(store);
    expect(typeof item.toPlain).toBe("function");
    expect(item.finishedAt?.getUTCMilliseconds()).toBe(120);
    expect(store.pool.getItemsByParentId(A).map((child) => child.trashed)).toEqual([true]);
  });

  it("writes every key of a minimal record, in order, with defaults", () => {
    const store = storeWith([]);
    store.pool.JSONToPool(`[{"position":"a0","parent_id":"root","id":"${A}","extra":1}]`);
    expect(store.pool.poolToJSON()).toBe(`[${full(A, ',"extra":1')}]`);
  });

  it.each([
    ["an offset", "2025-03-01T16:05:09.120+02:00", DATE],
    ["no milliseconds", "2025-03-01T14:05:09Z", "2025-03-01T14:05:09.000Z"],
    ["more digits", "2025-03-01T14:05:09.1209Z", DATE],
    ["a year past 9999", "+010000-01-01T00:00:00.000Z", "+010000-01-01T00:00:00.000Z"],
    ["a comma before the milliseconds", "2025-03-01T14:05:09,120Z", DATE],
    ["a year before 100", "0050-03-01T14:05:09.120Z", "0050-03-01T14:05:09.120Z"],
  ])("writes a date read with %s in the one written form", (_name, read, written) => {
    const store = storeWith([]);
    store.pool.JSONToPool(
      `[{"id":"${A}","parent_id":"root","position":"a0","createdAt":"${read}"}]`,
    );
    expect(JSON.parse(store.pool.poolToJSON())[0].createdAt).toBe(written);
  });

  it("loads a document as one undoable-free replacement, saving nothing", () => {
    const store = storeWith([], { desktopRuntime: true });
    store.pool.JSONToPool(`[${full(A)},${full(B)}]`);
    expect(store.pool.items.map((item) => item.id)).toEqual([A, B]);
    expect(store.transactions.canUndo).toBe(false);
    expect(store.transactions.canRedo).toBe(false);
    expect(store.transactions.transactionType).toBe("none");
  });

  it("loads [] into an empty pool without a transaction", () => {
    const store = storeWith([]);
    const begin = vi.spyOn(store.transactions, "beginTransaction");
    store.pool.JSONToPool("[]");
    expect(begin).not.toHaveBeenCalled();
    expect(store.pool.items).toHaveLength(0);
  });

  it.each([
    ["not JSON", "[{", SyntaxError],
    ["an object", `{"id":"${A}"}`, "The encoded value does not match the expected schema"],
    ["an array element", "[[]]", "The encoded value does not match the expected schema"],
    [
      "an upper-case id",
      `[${full("A".padEnd(24, "0"))}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "a 23-character id",
      `[${full("a".repeat(23))}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "a 25-character id",
      `[${full("a".repeat(25))}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "parent Root",
      `[${full(A).replace('"root"', '"Root"')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "text null",
      `[${full(A).replace('"text":""', '"text":null')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "finished as a text",
      `[${full(A).replace('"finished":false', '"finished":"true"')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "finished null",
      `[${full(A).replace('"finished":false', '"finished":null')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "a date that is no date",
      `[${full(A).replace('"createdAt":null', '"createdAt":"yesterday"')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "a date as a number",
      `[${full(A).replace('"createdAt":null', '"createdAt":1740837909120')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "a date in another text form",
      `[${full(A).replace('"createdAt":null', '"createdAt":"March 1, 2025"')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "the 30th of February",
      `[${full(A).replace('"createdAt":null', '"createdAt":"2025-02-30T00:00:00.000Z"')}]`,
      "The encoded value does not match the expected schema",
    ],
    [
      "a missing position",
      `[{"id":"${A}","parent_id":"root"}]`,
      "The encoded value does not match the expected schema",
    ],
  ])("refuses %s and leaves the pool as it was", (_name, text, failure) => {
    const store = storeWith([{ id: C, position: "a0" }]);
    const before = store.pool.poolToJSON();
    expect(() => store.pool.JSONToPool(text)).toThrow(failure as string);
    expect(store.pool.poolToJSON()).toBe(before);
  });

  it("refuses to write a pool holding an invalid record, listing where", () => {
    const store = storeWith([{ id: A, position: "a0" }]);
    recorded(store, () => store.pool.getItemById(A)?.updateField("parent_id", "Root"));
    expect(() => store.pool.poolToJSON()).toThrow(
      /^Validation failed: \[.*"path":"\/0\/parent_id"/,
    );
  });

  it("writes the change after a cached write", () => {
    const store = threeItems();
    store.pool.poolToJSON();
    recorded(store, () => store.pool.getItemById(B)?.updateText("changed"));
    expect(JSON.parse(store.pool.poolToJSON())[1].text).toBe("changed");
  });

  /** The operations of the load's transaction, which the load drops with the history. */
  const loadOperations = (store: ReturnType<typeof storeWith>, text: string) => {
    const transaction = vi.spyOn(store.transactions, "transaction");
    store.pool.JSONToPool(text);
    return (transaction.mock.results[0].value as Transaction).operations.map((op) =>
      op.type === "update"
        ? `update ${op.property} ${String(op.oldValue)} ${String(op.newValue)}`
        : `${op.type} ${op.itemData.id} ${op.itemData.text}`,
    );
  };

  it("records one add per loaded record, then one remove per item it replaced", () => {
    const store = storeWith([{ id: C, position: "a0", text: "old" }]);
    expect(loadOperations(store, `[${full(A)},${full(B)}]`)).toEqual([
      `add ${A} `,
      `add ${B} `,
      `remove ${C} old`,
    ]);
  });

  it("records a repeated id's record as it was read, before the id it takes", () => {
    const store = storeWith([]);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const operations = loadOperations(store, `[${full(A)},${full(B)},${full(A)}]`);
    const newId = store.pool.items[2].id;
    expect(operations).toEqual([`add ${A} `, `add ${B} `, `add ${A} `, `update id ${A} ${newId}`]);
  });

  it("refuses [] on a pool that still holds items, after emptying it", () => {
    const store = threeItems();
    expect(() => store.pool.JSONToPool("[]")).toThrow(new Error("Not in transaction"));
    expect(store.pool.items).toHaveLength(0);
  });

  it("keeps the transaction type of its load", () => {
    const store = storeWith([]);
    const transaction = vi.spyOn(store.transactions, "transaction");
    store.pool.JSONToPool(`[${full(A)}]`);
    expect(transaction.mock.calls[0].slice(1)).toEqual([Triggers.replacePool, "transaction"]);
  });
});

describe("dates of a loaded record", () => {
  const EARLIER = "2024-12-31T23:59:59.999Z";
  const record = (dates: string) =>
    `{"id":"${A}","parent_id":"root","position":"a0","text":"","finished":true,${dates}}`;
  const load = (text: string) => {
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    return { store, item: store.pool.getItemById(A) as Item };
  };

  it.each([
    ["the written form", DATE, DATE],
    ["an offset", "2025-03-01T16:05:09.120+02:00", DATE],
    ["no milliseconds", "2025-03-01T14:05:09Z", "2025-03-01T14:05:09.000Z"],
    ["a day without a time", "2025-03-01", "2025-03-01T00:00:00.000Z"],
  ])(
    "reads a date written with %s as its instant, the same date at every read",
    (_n, read, instant) => {
      const { item } = load(`[${record(`"finishedAt":"${read}","createdAt":null`)}]`);
      expect(item.finishedAt?.toISOString()).toBe(instant);
      expect(item.finishedAt).toBe(item.finishedAt);
      expect(item.toPlain().finishedAt).toBe(item.finishedAt);
      expect(item.createdAt).toBeNull();
    },
  );

  it("writes the text it read whether its dates were read or not", () => {
    const dates = `"finishedAt":"${DATE}","trashed":false,"trashedAt":null,"createdAt":"${EARLIER}","updatedAt":"${DATE}"`;
    const text = `[${record(dates)},${record(dates).replace(A, B)}]`;
    const { store, item } = load(text);
    void item.updatedAt;
    expect(store.pool.poolToJSON()).toBe(text);
  });

  it("puts loaded dates back on the undo of a change and of a removal", () => {
    const dates = `"finishedAt":"${DATE}","trashed":true,"trashedAt":"${EARLIER}"`;
    const { store, item } = load(`[${record(dates)}]`);
    const { transactions, pool } = store;
    transactions.transaction(() => item.toggleFinished(), Triggers.testAct);
    transactions.undo();
    expect(item.finishedAt?.toISOString()).toBe(DATE);
    expect(pool.poolToJSON()).toContain(`"finishedAt":"${DATE}"`);

    transactions.transaction(() => pool.removeItemById(A), Triggers.testAct);
    transactions.undo();
    const back = pool.getItemById(A) as Item;
    expect([back.finishedAt?.toISOString(), back.trashedAt?.toISOString()]).toEqual([
      DATE,
      EARLIER,
    ]);
  });

  const UNTRASHED = `"trashed":false,"trashedAt":null`;
  // The load leaves a record unfrozen while only its item reads it; whatever the item hands out
  // must still be frozen, as the operations share it as their own copy.
  it.each([
    [
      "holds date texts",
      `"finishedAt":"${DATE}",${UNTRASHED},"createdAt":"${EARLIER}","updatedAt":null`,
    ],
    ["holds no dates", `"finishedAt":null,${UNTRASHED},"createdAt":null,"updatedAt":null`],
  ])("hands out its record frozen when the record %s", (_n, dates) => {
    const { store, item } = load(`[${record(dates)}]`);
    expect(Object.isFrozen(item.plainRecord())).toBe(true);
    const [removal] = recorded(store, () => store.pool.removeItemById(A));
    expect(removal.type === "remove" && Object.isFrozen(removal.itemData)).toBe(true);
  });
});

describe("a document whose records repeat an id", () => {
  const record = (key: string, text: string, position: string, parent = "root") =>
    `{"id":"${key}","parent_id":"${parent}","position":"${position}","text":"${text}","finished":false,"finishedAt":null,"trashed":false,"trashedAt":null,"createdAt":null,"updatedAt":null}`;
  // Two records share A; C is a child of A, and B a later record of its own.
  const text = `[${[
    record(A, "First of two", "a0"),
    record(A, "Second of two", "a1"),
    record(C, "Child", "a0", A),
    record(B, "Other", "a2"),
  ].join(",")}]`;

  it("gives each later record a new id of its own at load, and says so", () => {
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    const [first, second, child, other] = store.pool.items;
    expect([first.id, child.id, other.id]).toEqual([A, C, B]);
    expect(second.id).toMatch(/^[a-z][a-z0-9]{23}$/);
    expect(new Set(store.pool.items.map((item) => item.id)).size).toBe(4);
    expect(store.pool.getItemsByParentId(A)).toEqual([child]);
    expect(console.warn).toHaveBeenCalledWith(
      "Repeated item id in the document, the later record takes a new one:",
      { id: A, newId: second.id, record: 1 },
    );
  });

  it.each([
    ["the first", 0, ["First of twoZ", "Second of two"]],
    ["the second", 1, ["First of two", "Second of twoZ"]],
  ])("changes exactly one record when %s of them is edited", (_name, row, texts) => {
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    // As the row's editor does: the item is found by the row's id.
    const shown = store.pool.getItemsByParentId("root")[row];
    const edited = store.pool.getItemById(shown.id) as Item;
    recorded(store, () => edited.updateText(shown.text + "Z"));
    const saved = JSON.parse(store.pool.poolToJSON()) as Array<Record<string, unknown>>;
    expect(saved.map((entry) => entry.text)).toEqual([...texts, "Child", "Other"]);
    expect(saved.map((entry) => entry.updatedAt !== null)).toEqual(
      [0, 1, 2, 3].map((at) => at === row),
    );
  });
});

describe("keys of a record that the application does not know", () => {
  const known = (key: string, text: string) =>
    `"id":"${key}","parent_id":"root","position":"a0","text":"${text}","finished":false,"finishedAt":null,"trashed":false,"trashedAt":null,"createdAt":null,"updatedAt":null`;
  const deep = "[".repeat(100_000) + "]".repeat(100_000);

  // The record's extra keys as they stand in a file, and as they must come back from a save.
  it.each([
    ["a number past the safe integers", `"big":12345678901234567890`],
    [
      "a number written with a fraction",
      `"one":1.0,"ten":1E+1,"tiny":0.1000000000000000055511151231257827`,
    ],
    ["a number past the largest double", `"huge":1e400,"negativeHuge":-1e400`],
    ["minus zero", `"zero":-0,"alsoZero":-0.0`],
    ["strings with escapes", `"escaped":"caf\\u00e9 \\/ \\ud83d\\ude00 \\u2028 \\t \\"q\\""`],
    ["a key written with escapes", `"\\u0041key":1,"k\\u00e9":"v"`],
    ["integer-like keys among others", `"zeta":1,"10":"ten","2":"two"`],
    [
      "nested objects and arrays",
      `"nested":{"b":[1.50,{"2":0,"1":-0.0}],"a":{}},"list":[[],{},"x",null,true]`,
    ],
    ["a key written twice", `"twice":1,"twice":2`],
    ["names of the item's own members", `"store":"s","toPlain":2,"__proto__":{"polluted":1.0}`],
    ["a value nested far deeper than the call stack", `"deep":${deep}`],
  ])("keeps %s byte for byte", (_name, extras) => {
    const untouched = `{${known(A, "Kept")},${extras}}`;
    const edited = `{${known(B, "Edited")},${extras}}`;
    const store = storeWith([]);
    store.pool.JSONToPool(`[${untouched},${edited}]`);
    recorded(store, () => store.pool.getItemById(B)?.updateField("text", "Changed"));
    const saved = store.pool.poolToJSON();
    expect(saved.startsWith(`[${untouched},{`)).toBe(true);
    expect(saved.endsWith(`"updatedAt":null,${extras}}]`)).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("keeps them through an undone removal", () => {
    const extras = `"big":12345678901234567890,"escaped":"\\u00e9"`;
    const text = `[{${known(A, "Kept")},${extras}}]`;
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    store.transactions.transaction(() => store.pool.removeItemById(A), Triggers.testAct);
    store.transactions.undo();
    expect(store.pool.poolToJSON()).toMatch(
      new RegExp(`"updatedAt":"[^"]+",${extras.replace(/\\/g, "\\\\")}}]$`),
    );
  });

  // The texts are read from the document as records are first written or handed out, in any order.
  it.each([
    ["in the order of the file", [0, 1, 2, 3]],
    ["a later record first", [3, 0, 2, 1]],
  ])("keeps each record's own when they are first asked for %s", (_name, order) => {
    const records = [
      `{${known(A, "a")},"big":12345678901234567890}`,
      `{${known(B, "b")}}`,
      `{${known(C, "c")},"one":1.0,"nested":{"2":0,"1":-0.0}}`,
      `{${known(D, "d")},"escaped":"caf\\u00e9"}`,
    ];
    const text = `[${records.join(",")}]`;
    const store = storeWith([]);
    store.pool.JSONToPool(text);
    const items = store.pool.items.slice();
    for (const at of order) items[at].toPlain();
    expect(store.pool.poolToJSON()).toBe(text);
  });

  it("gives their values as read from toPlain", () => {
    const store = storeWith([]);
    store.pool.JSONToPool(`[{${known(A, "")},"big":12345678901234567890,"list":[1.0,"\\u00e9"]}]`);
    const plain = (store.pool.getItemById(A) as Item).toPlain();
    expect(Object.keys(plain).slice(10)).toEqual(["big", "list"]);
    expect(plain.big).toBe(Number("12345678901234567890"));
    expect(plain.list).toEqual([1, "é"]);
  });

  it("writes a file not written here without the blanks between tokens, keeping each value's text", () => {
    const store = storeWith([]);
    store.pool.JSONToPool(
      `[ {\n  ${known(A, "").replace(/,/g, ",\n  ")},\n  "x" : [ 1.0 , { "a b" : "c  d" } ]\n} ]`,
    );
    expect(store.pool.poolToJSON()).toBe(`[{${known(A, "")},"x":[1.0,{"a b":"c  d"}]}]`);
  });
});

describe("a loaded pool against one built item by item", () => {
  const record = (key: string, parent: string, position: string, finished = false) =>
    `{"id":"${id(key)}","parent_id":"${parent === "root" ? parent : id(parent)}","position":"${position}","text":"${key}","finished":${finished},"finishedAt":null,"trashed":false,"trashedAt":null,"createdAt":null,"updatedAt":null}`;
  const documentOf = (records: string[]) => `[${records.join(",")}]`;
  // More records than a few, so that the load takes the path of a large document.
  const wide = Array.from({ length: 150 }, (_, at) =>
    record(`w${at}`, at < 3 ? "root" : `w${at % 3}`, `a${(149 - at).toString(36)}`, at % 4 === 0),
  );

  it.each([
    [
      "siblings out of key order, equal keys among them",
      ["c", "a", "b", "d"].map((key, at) => record(key, "root", ["a2", "a1", "a1", "a0"][at])),
    ],
    [
      "a parent that is missing, and a loop of two",
      [
        record("a", "root", "a0"),
        record("b", "x", "a0", true),
        record("c", "d", "a0"),
        record("d", "c", "a1", true),
        record("e", "a", "a0", true),
      ],
    ],
    [
      "a repeated id with children",
      [
        record("a", "root", "a0"),
        record("a", "root", "a1", true),
        record("b", "a", "a0", true),
        record("c", "a", "a1"),
      ],
    ],
    ["a large document", wide],
  ])("answers the same with %s, and after changes", (_name, records) => {
    const loaded = storeWith([]);
    loaded.pool.JSONToPool(documentOf(records));
    const built = storeWith(loaded.pool.items.map((item) => item.toPlain()));
    expect(lookups(loaded)).toEqual(lookups(built));

    for (const store of [loaded, built]) {
      const [, second, third] = store.pool.items;
      recorded(store, () => {
        store.pool.removeItemByItem(second);
        third.toggleFinished();
        third.updateParentId(store.pool.items[0].id);
      });
    }
    const rebuilt = storeWith(loaded.pool.items.map((item) => item.toPlain()));
    expect(lookups(loaded)).toEqual(lookups(rebuilt));
    expect(lookups(built)).toEqual(lookups(rebuilt));
  });
});

/** What the pool answers for every id and parent it holds, and every item's progression. */
function lookups(store: ReturnType<typeof storeWith>) {
  const { pool } = store;
  const keys = [
    ...new Set(pool.items.flatMap((item) => [item.id, item.parent_id])),
    "root",
    "trash",
  ];
  return {
    byId: keys.map((key) => pool.getItemById(key)?.text),
    children: keys.map((key) => pool.getItemsByParentId(key).map((item) => item.text)),
    counts: keys.map((key) => pool.countItemsByParentId(key)),
    progressions: pool.items.map((item) => item.progression),
  };
}
