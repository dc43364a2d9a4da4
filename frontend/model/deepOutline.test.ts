import { autorun, runInAction } from "mobx";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { clipboard } from "../bridge/plugins";
import { CopyCommand } from "../commands/clipboard/CopyCommand";
import { CutCommand } from "../commands/clipboard/CutCommand";
import { PasteCommand } from "../commands/clipboard/PasteCommand";
import { DropDuplicateCommand } from "../commands/drop/DropDuplicateCommand";
import { DuplicateSelectionCommand } from "../commands/edit/DuplicateSelectionCommand";
import { settle } from "../commands/testing/outline";
import { Triggers } from "../commands/triggers";
import { buildPrintItems, PRINT_OPTIONS } from "../printing/printItems";
import type { Item } from "./Item";
import { createRootStore, type RootStore } from "./RootStore";
import "./testSupport";

vi.mock("../bridge/plugins", () => ({
  clipboard: { readText: vi.fn(), writeText: vi.fn() },
}));

// Its checklist holds 400 million characters and takes seconds to join on a busy machine.
const LONG = 90_000;

// Every walk of the outline keeps its own stack: a chain this deep is far past what the call stack
// of the engine holds when each level takes a few frames.
const DEPTH = 20_000;

let board = "";
beforeEach(() => {
  board = "";
  vi.mocked(clipboard.readText).mockImplementation(async () => board);
  vi.mocked(clipboard.writeText).mockImplementation(async (text: string) => {
    board = text;
    return null;
  });
});

const chainId = (level: number) => "c" + level.toString(36).padStart(23, "0");

/** A document whose items nest one in the other, `depth` levels; only the innermost is done. */
function chainDocument(depth: number): string {
  const records = [];
  for (let level = 0; level < depth; level += 1) {
    records.push({
      id: chainId(level),
      parent_id: level === 0 ? "root" : chainId(level - 1),
      position: "a0",
      text: `Level ${level}`,
      finished: level === depth - 1,
    });
  }
  return JSON.stringify(records);
}

/** A checklist of `depth` lines, each one level below the one before. */
function chainChecklist(depth: number, first: number): string {
  const lines: string[] = [];
  for (let level = 0; level < depth; level += 1) {
    lines.push(`${"  ".repeat(level)}- [ ] Level ${first + level}`);
  }
  return lines.join("\n");
}

function openDocument(text: string): RootStore {
  const store = createRootStore({ desktopRuntime: false });
  store.pool.JSONToPool(text);
  store.file.setCurrentFile("/deep.vrl");
  return store;
}

/** The item and every item under it, following the first child down. */
function chainBelow(store: RootStore, top: Item): Item[] {
  const chain = [top];
  for (;;) {
    const [child] = store.pool.getItemsByParentId(chain[chain.length - 1].id);
    if (child === undefined) return chain;
    chain.push(child);
  }
}

function deepest(store: RootStore): Item {
  return chainBelow(store, store.pool.getItemsByParentId("root")[0]).at(-1) as Item;
}

/** Builds the chain by pasting checklists of a thousand levels under the innermost item. */
async function pastedChain(depth: number): Promise<RootStore> {
  const store = openDocument("[]");
  board = chainChecklist(1, 0);
  store.commands.executeCommand(new PasteCommand(Triggers.PasteWithMouse, { columnId: "root" }));
  await settle();
  for (let level = 1; level < depth; level += 1_000) {
    const bottom = deepest(store);
    runInAction(() => store.ui.openFolder(bottom.id));
    board = chainChecklist(Math.min(1_000, depth - level), level);
    store.commands.executeCommand(
      new PasteCommand(Triggers.PasteWithMouse, { columnId: bottom.id }),
    );
    await settle();
  }
  runInAction(() => store.ui.path.clear());
  store.transactions.transaction(
    () => deepest(store).updateFinished(true),
    Triggers.testArrange,
    "test",
  );
  return store;
}

/** A running drag of `item` over the row `targetId`, to drop after it. */
function dragOnto(store: RootStore, item: Item, targetId: string): void {
  runInAction(() => {
    const start = {
      status: "start" as const,
      isCopy: true,
      itemId: item.id,
      mouseDownX: 0,
      mouseDownY: 0,
      cloneOffsetX: 0,
      cloneOffsetY: 0,
      cloneWidth: 0,
      cloneHeight: 0,
      selection: [item.id],
    };
    store.ui.selection.replace([item.id]);
    store.ui.setDragging(start);
    store.ui.setDragging({ ...start, status: "drag" });
    store.ui.setHoveredItemId(targetId, "after");
  });
}

/** A second top-level chain, copied from `original`, that undo takes away again. */
function expectCopyOf(store: RootStore, original: Item, others = 0): void {
  const copy = store.pool.getItemsByParentId("root").at(-1) as Item;
  expect(copy).not.toBe(original);
  const copied = chainBelow(store, copy);
  expect(copied).toHaveLength(DEPTH);
  expect(copied.at(-1)?.text).toBe(`Level ${DEPTH - 1}`);
  expect(new Set(copied.map((entry) => entry.id)).has(original.id)).toBe(false);
  expect(copy.progression).toBe(1);
  store.transactions.undo();
  expect(store.pool.items).toHaveLength(DEPTH + others);
}

const chains: Array<[string, () => Promise<RootStore>]> = [
  ["a file", async () => openDocument(chainDocument(DEPTH))],
  ["pastes", () => pastedChain(DEPTH)],
];

function select(store: RootStore, item: Item): void {
  runInAction(() => store.ui.selection.replace([item.id]));
}

// Each group makes its chain once; a test that changes it undoes its change.
describe.each(chains)(
  `a chain ${DEPTH} levels deep made from %s`,
  { timeout: LONG },
  (_source, make) => {
    let made: RootStore;
    beforeAll(async () => {
      made = await make();
    }, LONG);
    const top = (store: RootStore) => store.pool.getItemsByParentId("root")[0];

    it("has the progression of its innermost task, and follows it while shown", async () => {
      const store = made;
      expect(chainBelow(store, top(store))).toHaveLength(DEPTH);
      const seen: number[] = [];
      const stop = autorun(() => seen.push(top(store).progression));
      const toggle = () =>
        store.transactions.transaction(
          () => deepest(store).toggleFinished(),
          Triggers.testAct,
          "test",
        );
      toggle();
      expect(chainBelow(store, top(store))[DEPTH / 2].progression).toBe(0);
      toggle();
      stop();
      expect(seen).toEqual([1, 0, 1]);
    });

    it("opens its innermost item as columns, one per level", async () => {
      const store = made;
      const bottom = deepest(store);
      runInAction(() => store.ui.openFolder(bottom.id));
      expect(store.ui.path).toHaveLength(DEPTH);
      expect(store.columns.allColumns).toHaveLength(DEPTH + 1);
      const column = store.columns.getColumnByChildId(bottom.id);
      expect(column?.columnItems.map((entry) => entry.item)).toEqual([bottom]);
      expect(column?.getParentColumn()?.columnItems[0].state).toBe("path");
      runInAction(() => store.ui.path.clear());
    });

    it("copies as a checklist of one line per level", async () => {
      const store = made;
      select(store, top(store));
      store.commands.executeCommand(new CopyCommand(Triggers.CopyWithKeyboard));
      await settle();
      const last = `${"  ".repeat(DEPTH - 1)}- [x] Level ${DEPTH - 1}`;
      expect(board.startsWith("- [ ] Level 0\n  - [ ] Level 1\n")).toBe(true);
      expect(board.endsWith(`\n${last}`)).toBe(true);
      expect(board.length).toBe(chainChecklist(DEPTH, 0).length);
    });

    it("duplicates the whole chain, and undo takes the copy back", async () => {
      const store = made;
      const original = top(store);
      select(store, original);
      store.commands.executeCommand(
        new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard),
      );
      expectCopyOf(store, original);
    });

    it("drops a copy of the whole chain, and undo takes the copy back", async () => {
      const store = made;
      const original = top(store);
      const arrange = (change: () => void) =>
        store.transactions.transaction(change, Triggers.testArrange, "test");
      arrange(() => store.pool.addItem({ id: chainId(DEPTH), parent_id: "root", position: "a1" }));
      dragOnto(store, original, chainId(DEPTH));
      store.commands.executeCommand(new DropDuplicateCommand(Triggers.DuplicateSelectionWithDrag));
      runInAction(() => store.ui.setDragging(null));
      expectCopyOf(store, original, 1);
      arrange(() => store.pool.removeItemById(chainId(DEPTH)));
    });

    it("cuts the whole chain, and undo brings it back", async () => {
      const store = made;
      select(store, top(store));
      store.commands.executeCommand(new CutCommand(Triggers.CutWithKeyboard));
      await settle();
      expect(store.pool.items).toHaveLength(0);
      store.transactions.undo();
      expect(chainBelow(store, top(store))).toHaveLength(DEPTH);
      expect(top(store).progression).toBe(1);
    });

    it.each(PRINT_OPTIONS)("prints with the option %s", async (option) => {
      const store = made;
      const tickets = buildPrintItems([top(store).id], option, true, store);
      const expected = {
        individual: [],
        individual_recursive: [[`Level ${DEPTH - 1}`, DEPTH - 1, 0]],
        folder_or_task: [],
        folder_or_task_recursive: [[`Level ${DEPTH - 2}`, DEPTH - 2, 1]],
      }[option];
      expect(
        tickets.map((ticket) => [ticket.title, ticket.breadcrumb.length, ticket.checklist.length]),
      ).toEqual(expected);
      expect(tickets[0]?.breadcrumb.slice(0, 2) ?? []).toEqual(
        expected.length === 0 ? [] : ["Level 0", "Level 1"],
      );
    });

    it("saves and loads again as the same text", async () => {
      const store = made;
      const text = store.pool.poolToJSON();
      const again = openDocument(text);
      expect(again.pool.poolToJSON()).toBe(text);
      expect(deepest(again).text).toBe(`Level ${DEPTH - 1}`);
    });
  },
);

describe("a chain 100000 levels deep", () => {
  const depth = 100_000;

  it(
    "loads, shows, saves, prints and duplicates; its checklist, too long for any text, is refused",
    async () => {
      const store = openDocument(chainDocument(depth));
      const top = store.pool.getItemsByParentId("root")[0];
      const shown: number[] = [];
      const stop = autorun(() => shown.push(top.progression));
      stop();
      expect(shown).toEqual([1]);
      expect(JSON.parse(store.pool.poolToJSON())).toHaveLength(depth);
      const [ticket] = buildPrintItems([top.id], "individual_recursive", true, store);
      expect([ticket.title, ticket.breadcrumb.length]).toEqual([`Level ${depth - 1}`, depth - 1]);
      select(store, top);
      store.commands.executeCommand(new CopyCommand(Triggers.CopyWithKeyboard));
      await settle();
      expect(board).toBe("");
      expect(console.error).toHaveBeenCalledWith(
        "Failed to copy to clipboard:",
        new Error(
          "The checklist would hold 10001688889 characters, more than a text can hold: copy fewer levels",
        ),
      );
      store.commands.executeCommand(
        new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard),
      );
      expect(store.pool.items).toHaveLength(2 * depth);
    },
    LONG,
  );
});
