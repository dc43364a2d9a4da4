import { describe, expect, it } from "vitest";
import { autorun } from "mobx";
import { Triggers } from "../shared/triggers";
import { Item } from "./Item";
import { id, quietConsole, recorded, storeWith } from "../testing/testSupport";

const A = id("a");

function storeWithItem(extra: Record<string, unknown> = {}) {
  const store = storeWith([{ id: A, text: "one", position: "a0", ...extra }]);
  return { store, item: store.pool.getItemById(A) as Item };
}

describe("Item", () => {
  it("takes its defaults for fields the data leaves out", () => {
    const { store } = storeWithItem();
    const item = new Item(store, { id: A, text: "t", parent_id: "root", position: "a0" });
    expect(item.toPlain()).toEqual({
      id: A,
      parent_id: "root",
      position: "a0",
      text: "t",
      finished: false,
      finishedAt: null,
      trashed: false,
      trashedAt: null,
      createdAt: null,
      updatedAt: null,
    });
  });

  it.each([
    ["updateParentId", "ROOT"],
    ["updateParentId", "Root"],
    ["updateParentId", "A".padEnd(24, "0")],
    ["updateParentId", "a".repeat(23)],
    ["updateParentId", "a".repeat(25)],
    ["updateParentId", 23],
    ["updatePosition", 5],
    ["updateText", null],
    ["updateFinished", "true"],
    ["updateTrashed", 1],
  ] as const)("%s(%j) is refused and leaves the item as it was", (setter, value) => {
    const { store, item } = storeWithItem();
    const before = item.toPlain();
    let thrown: unknown;
    const operations = recorded(store, () => {
      try {
        (item[setter] as (value: unknown) => void)(value);
      } catch (error) {
        thrown = error;
      }
    });
    expect((thrown as Error).message).toMatch(/^Validation failed: \[/);
    expect(operations).toEqual([]);
    expect(item.toPlain()).toEqual(before);
  });

  it("reports a refused parent reference as one union error on the value itself", () => {
    const { item } = storeWithItem();
    let message = "";
    try {
      item.updateParentId("a".repeat(23));
    } catch (error) {
      message = (error as Error).message;
    }
    const errors = JSON.parse(message.slice("Validation failed: ".length)) as Array<{
      path: string;
      message: string;
      errors: Array<Array<{ message: string }>>;
    }>;
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatchObject({ path: "", message: "Expected union value" });
    expect(errors[0].errors[0][0].message).toBe("Expected string to match 'cuid2' format");
  });

  it.each([
    ["updateParentId root", {}, (i: Item) => i.updateParentId("trash"), ["parent_id", "updatedAt"]],
    ["updatePosition empty", {}, (i: Item) => i.updatePosition(""), ["position", "updatedAt"]],
    ["updateText new", {}, (i: Item) => i.updateText("two"), ["text", "updatedAt"]],
    ["updateText same", {}, (i: Item) => i.updateText("one"), ["updatedAt"]],
    [
      "updateFinished true",
      {},
      (i: Item) => i.updateFinished(true),
      ["finished", "finishedAt", "updatedAt"],
    ],
    [
      "updateFinished true when finished",
      { finished: true, finishedAt: new Date(1) },
      (i: Item) => i.updateFinished(true),
      ["finishedAt", "updatedAt"],
    ],
    [
      "updateFinished false when unfinished",
      {},
      (i: Item) => i.updateFinished(false),
      ["updatedAt"],
    ],
    [
      "toggleFinished",
      {},
      (i: Item) => i.toggleFinished(),
      ["finished", "finishedAt", "updatedAt"],
    ],
    [
      "updateTrashed true",
      {},
      (i: Item) => i.updateTrashed(true),
      ["trashed", "trashedAt", "updatedAt"],
    ],
    ["updateField text", {}, (i: Item) => i.updateField("text", "raw"), ["text"]],
    ["updateField same value", {}, (i: Item) => i.updateField("text", "one"), []],
    ["direct assignment", {}, (i: Item) => (i.position = "a5"), ["position"]],
  ])("%s reports %j", (_name, extra, change, properties) => {
    const { store, item } = storeWithItem(extra);
    const operations = recorded(store, () => change(item));
    expect(operations.map((op) => (op.type === "update" ? op.property : op.type))).toEqual(
      properties,
    );
  });

  it("reports old and new values, with one moment for the flag's date and updatedAt", () => {
    const { store, item } = storeWithItem();
    const updatedBefore = item.updatedAt;
    const operations = recorded(store, () => item.updateFinished(true));
    expect(operations).toEqual([
      { type: "update", itemId: A, property: "finished", oldValue: false, newValue: true },
      {
        type: "update",
        itemId: A,
        property: "finishedAt",
        oldValue: null,
        newValue: item.finishedAt,
      },
      {
        type: "update",
        itemId: A,
        property: "updatedAt",
        oldValue: updatedBefore,
        newValue: item.updatedAt,
      },
    ]);
    expect(item.finishedAt).toBe(item.updatedAt);
  });

  it("leaves updatedAt alone on updateField", () => {
    const { store, item } = storeWithItem();
    const updatedBefore = item.updatedAt;
    recorded(store, () => item.updateField("text", "raw"));
    expect(item.updatedAt).toBe(updatedBefore);
    expect(item.text).toBe("raw");
  });

  it("refuses a change outside a transaction after making it", () => {
    const { item } = storeWithItem();
    quietConsole();
    expect(() => item.updateText("changed")).toThrow(new Error("Not in transaction"));
    expect(item.text).toBe("changed");
  });

  it("keeps an unknown key of its data after updatedAt, apart from its own members", () => {
    const { store } = storeWithItem();
    const data = JSON.parse(
      `{"id":"${A}","parent_id":"root","position":"a0","zeta":1,"store":"s","toPlain":2,"__proto__":{"x":1}}`,
    ) as Record<string, unknown>;
    const item = new Item(store, data);
    expect(Object.keys(item.toPlain()).slice(10)).toEqual([
      "zeta",
      "store",
      "toPlain",
      "__proto__",
    ]);
    expect(item.store).toBe(store);
    expect(Object.getPrototypeOf(item)).toBe(Item.prototype);
    expect(item.toPlain().toPlain).toBe(2);
  });
});

describe("progression", () => {
  it.each([
    ["an unfinished leaf", [{ id: id("p") }], 0],
    ["a finished leaf", [{ id: id("p"), finished: true }], 1],
    [
      "a finished item with unfinished children",
      [
        { id: id("p"), finished: true },
        { id: id("c1"), parent_id: id("p") },
        { id: id("c2"), parent_id: id("p") },
      ],
      0,
    ],
    [
      "four leaves, one finished",
      [
        { id: id("p") },
        { id: id("c1"), parent_id: id("p"), finished: true },
        { id: id("c2"), parent_id: id("p") },
        { id: id("c3"), parent_id: id("p") },
        { id: id("c4"), parent_id: id("p") },
      ],
      0.25,
    ],
    [
      "the worked example",
      [
        { id: id("p") },
        { id: id("c1"), parent_id: id("p"), finished: true },
        { id: id("c2"), parent_id: id("p") },
        { id: id("c3"), parent_id: id("p") },
        { id: id("g1"), parent_id: id("c3"), finished: true },
        { id: id("g2"), parent_id: id("c3") },
        { id: id("g3"), parent_id: id("c3") },
      ],
      4 / 9,
    ],
  ])("of %s is %d", (_name, records, expected) => {
    const store = storeWith(records);
    expect(store.pool.getItemById(id("p"))?.progression).toBeCloseTo(expected, 12);
  });

  it("follows a change of a child", () => {
    const store = storeWith([{ id: id("p") }, { id: id("c"), parent_id: id("p") }]);
    const parent = store.pool.getItemById(id("p")) as Item;
    expect(parent.progression).toBe(0);
    store.transactions.transaction(
      () => store.pool.getItemById(id("c"))?.toggleFinished(),
      Triggers.testAct,
      "test",
    );
    expect(parent.progression).toBe(1);
  });

  it("follows a task that gains or loses children while it is shown", () => {
    const store = storeWith([{ id: id("p") }, { id: id("c"), parent_id: id("p"), finished: true }]);
    const parent = store.pool.getItemById(id("p")) as Item;
    const seen: number[] = [];
    const stop = autorun(() => seen.push(parent.progression));
    const act = (change: () => void) =>
      store.transactions.transaction(change, Triggers.testAct, "test");
    act(() => store.pool.addItem({ id: id("g"), parent_id: id("c"), position: "a0" }));
    act(() => store.pool.getItemById(id("g"))?.toggleFinished());
    act(() => store.pool.trashItemById(id("g")));
    stop();
    // The finished task counts as done; with an unfinished child it counts as that child; its
    // child finished, done again; once the child is gone, by its own flag.
    expect(seen).toEqual([1, 0, 1]);
    expect(parent.progression).toBe(1);
  });
});

describe("progression in a loop made by a repeated id", () => {
  // A (id a) at the top holds B, which holds C and E; C holds a second item with the id a, which
  // so lists B as its child: the walk down from A comes back to B. F is a done task under E.
  const [a, b, c, e, f] = [id("a"), id("b"), id("c"), id("e"), id("f")];
  const loop = () => [
    { id: a, text: "A", position: "a0" },
    { id: b, text: "B", parent_id: a, position: "a0" },
    { id: c, text: "C", parent_id: b, position: "a0" },
    { id: e, text: "E", parent_id: b, position: "a1" },
    { id: f, text: "F", parent_id: e, position: "a0", finished: true },
    { id: a, text: "A again", parent_id: c, position: "a0" },
  ];
  type Break = (store: ReturnType<typeof storeWith>, again: Item) => void;
  const byId = (store: ReturnType<typeof storeWith>, itemId: string) =>
    store.pool.getItemById(itemId) as Item;

  it.each<[string, Break]>([
    ["C moves to the top", (store) => byId(store, c).updateParentId("root")],
    ["C is trashed", (store) => store.pool.trashItemById(c)],
    ["the second a-item moves to the top", (_store, again) => again.updateParentId("root")],
    ["the second a-item is removed", (store, again) => store.pool.removeItemByItem(again)],
    ["B moves to the top", (store) => byId(store, b).updateParentId("root")],
    [
      "the second a-item is given an id of its own",
      (_store, again) => again.updateField("id", id("g")),
    ],
  ])("reads as a fresh outline once %s", (_name, breakLoop) => {
    const store = storeWith(loop());
    const items = store.pool.items.slice();
    const again = items[5];
    const shown = new Map<Item, number>();
    const stops = items.map((item) => autorun(() => shown.set(item, item.progression)));
    store.transactions.transaction(() => breakLoop(store, again), Triggers.testAct, "test");
    const fresh = storeWith(store.pool.items.map((item) => item.toPlain()));
    const expected = fresh.pool.items.map((item) => item.progression);
    expect(store.pool.items.map((item) => shown.get(item))).toEqual(expected);
    stops.forEach((stop) => stop());
  });
});
