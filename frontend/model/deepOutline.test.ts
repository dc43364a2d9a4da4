import { autorun, runInAction } from "mobx";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { clipboard } from "../bridge/plugins";
import { CopyCommand } from "../commands/clipboard/CopyCommand";
import { CutCommand } from "../commands/clipboard/CutCommand";
import { PasteCommand } from "../commands/clipboard/PasteCommand";
import { DropDuplicateCommand } from "../commands/drop/DropDuplicateCommand";
import { DuplicateSelectionCommand } from "../commands/edit/DuplicateSelectionCommand";
import { settle } from "../testing/outline";
import { Triggers } from "../shared/triggers";
import { buildPrintItems, PRINT_OPTIONS } from "../printing/printItems";
import type { Item } from "./Item";
import { createRootStore, type RootStore } from "../app/RootStore";
import "../testing/testSupport";
import { dragRecord } from "../testing/dragRecord";

vi.mock("../bridge/plugins", () => ({
  clipboard: { readText: vi.fn(), writeText: vi.fn() },
}));

// The chain's depth, and the room on the call stack its walks are given, in frames of the small
// function `onShortStack` recurses with; node's default stack holds about 11,000 of them. A walk
// that takes a frame or more per level, the leanest of which needs a little more than one such
// frame, overflows on this chain with room to spare (the first group checks that it does); a
// walk that keeps its own stack needs no more room at any depth than at the top, here at most 800
// frames the first time its code runs and under 100 once it has run.
const DEPTH = 4_000;
const SPARE = 1_500;

// Making a chain takes well under a second of processor time; a loaded machine may stretch it.
const LOADED = 60_000;

/**
 * Runs `walk` with only `SPARE` frames of room left on the call stack: it goes down until the
 * stack is exhausted, then back up `SPARE` frames, and runs the walk there.
 */
function onShortStack<T>(walk: () => T): T {
  let outcome: { value: T } | { error: unknown } | undefined;
  const down = (): number => {
    let below: number;
    try {
      below = down();
    } catch (error) {
      if (!(error instanceof RangeError) || outcome !== undefined) throw error;
      below = 0;
    }
    if (outcome === undefined && below === SPARE) {
      try {
        outcome = { value: walk() };
      } catch (error) {
        outcome = { error };
      }
    }
    return below + 1;
  };
  down();
  if (outcome === undefined) throw new Error(`the call stack holds fewer than ${SPARE} frames`);
  if ("error" in outcome) throw outcome.error;
  return outcome.value;
}

/** The depth below `id` walked as a recursive walk does, one frame per level and no more. */
function recursiveDepth(id: string, children: ReadonlyMap<string, string>): number {
  const child = children.get(id);
  return child === undefined ? 1 : 1 + recursiveDepth(child, children);
}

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
    const start = dragRecord("start", [item.id], { isCopy: true });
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
  { timeout: LOADED },
  (_source, make) => {
    let made: RootStore;
    beforeAll(async () => {
      made = await make();
    }, LOADED);
    const top = (store: RootStore) => store.pool.getItemsByParentId("root")[0];

    it("is too deep for a walk that recurses once per level on the short stack", () => {
      const store = made;
      const children = new Map(store.pool.items.map((item) => [item.parent_id, item.id]));
      expect(recursiveDepth(top(store).id, children)).toBe(DEPTH);
      expect(() => onShortStack(() => recursiveDepth(top(store).id, children))).toThrow(RangeError);
    });

    it("has the progression of its innermost task, and follows it while shown", () => {
      const store = made;
      expect(chainBelow(store, top(store))).toHaveLength(DEPTH);
      const seen: number[] = [];
      const stop = onShortStack(() => autorun(() => seen.push(top(store).progression)));
      const toggle = () =>
        store.transactions.transaction(
          () => deepest(store).toggleFinished(),
          Triggers.testAct,
          "test",
        );
      onShortStack(toggle);
      expect(onShortStack(() => chainBelow(store, top(store))[DEPTH / 2].progression)).toBe(0);
      onShortStack(toggle);
      stop();
      expect(seen).toEqual([1, 0, 1]);
    });

    it("opens its innermost item as columns, one per level", () => {
      const store = made;
      const bottom = deepest(store);
      onShortStack(() => runInAction(() => store.ui.openFolder(bottom.id)));
      expect(store.ui.path).toHaveLength(DEPTH);
      expect(onShortStack(() => store.columns.allColumns)).toHaveLength(DEPTH + 1);
      const column = onShortStack(() => store.columns.getColumnByChildId(bottom.id));
      expect(column?.columnItems.map((entry) => entry.item)).toEqual([bottom]);
      expect(onShortStack(() => column?.getParentColumn()?.columnItems[0].state)).toBe("path");
      runInAction(() => store.ui.path.clear());
    });

    it("copies as a checklist of one line per level", async () => {
      const store = made;
      select(store, top(store));
      // The checklist is made before the command waits for the clipboard.
      onShortStack(() => store.commands.executeCommand(new CopyCommand(Triggers.CopyWithKeyboard)));
      await settle();
      const last = `${"  ".repeat(DEPTH - 1)}- [x] Level ${DEPTH - 1}`;
      expect(board.startsWith("- [ ] Level 0\n  - [ ] Level 1\n")).toBe(true);
      expect(board.endsWith(`\n${last}`)).toBe(true);
      expect(board.length).toBe(chainChecklist(DEPTH, 0).length);
    });

    it("duplicates the whole chain, and undo takes the copy back", () => {
      const store = made;
      const original = top(store);
      select(store, original);
      onShortStack(() =>
        store.commands.executeCommand(
          new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard),
        ),
      );
      expectCopyOf(store, original);
    });

    it("drops a copy of the whole chain, and undo takes the copy back", () => {
      const store = made;
      const original = top(store);
      const arrange = (change: () => void) =>
        store.transactions.transaction(change, Triggers.testArrange, "test");
      arrange(() => store.pool.addItem({ id: chainId(DEPTH), parent_id: "root", position: "a1" }));
      dragOnto(store, original, chainId(DEPTH));
      onShortStack(() =>
        store.commands.executeCommand(
          new DropDuplicateCommand(Triggers.DuplicateSelectionWithDrag),
        ),
      );
      runInAction(() => store.ui.setDragging(null));
      expectCopyOf(store, original, 1);
      arrange(() => store.pool.removeItemById(chainId(DEPTH)));
    });

    it("cuts the whole chain, and undo brings it back", async () => {
      const store = made;
      select(store, top(store));
      // The checklist is made on the short stack; the items go once the clipboard has answered.
      onShortStack(() => store.commands.executeCommand(new CutCommand(Triggers.CutWithKeyboard)));
      await settle();
      expect(store.pool.items).toHaveLength(0);
      onShortStack(() => store.transactions.undo());
      expect(chainBelow(store, top(store))).toHaveLength(DEPTH);
      expect(onShortStack(() => top(store).progression)).toBe(1);
      // The removal itself, on the short stack.
      const cut = new CutCommand(Triggers.CutWithKeyboard);
      onShortStack(() =>
        store.transactions.transaction(
          () => cut.removeItemsRecursively(store, [top(store)]),
          Triggers.CutWithKeyboard,
        ),
      );
      expect(store.pool.items).toHaveLength(0);
      onShortStack(() => store.transactions.undo());
      expect(chainBelow(store, top(store))).toHaveLength(DEPTH);
    });

    it.each(PRINT_OPTIONS)("prints with the option %s", (option) => {
      const store = made;
      const tickets = onShortStack(() => buildPrintItems([top(store).id], option, true, store));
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

    it("saves and loads again as the same text", () => {
      const store = made;
      const text = onShortStack(() => store.pool.poolToJSON());
      const again = onShortStack(() => openDocument(text));
      expect(onShortStack(() => again.pool.poolToJSON())).toBe(text);
      expect(deepest(again).text).toBe(`Level ${DEPTH - 1}`);
      expect(onShortStack(() => top(again).progression)).toBe(1);
    });
  },
);

it("refuses to copy a chain whose checklist no text could hold, before making it", async () => {
  const store = openDocument(chainDocument(DEPTH));
  // One text shared by every level: its length, not the outline's depth, takes the checklist
  // past the longest text, and costs nothing to hold.
  const long = "x".repeat(140_000);
  store.transactions.transaction(
    () => store.pool.items.forEach((item) => item.updateText(long)),
    Triggers.testArrange,
    "test",
  );
  const length = DEPTH - 1 + DEPTH * (long.length + 6) + DEPTH * (DEPTH - 1);
  expect(length).toBeGreaterThan(2 ** 29 - 24);
  select(store, store.pool.getItemsByParentId("root")[0]);
  onShortStack(() => store.commands.executeCommand(new CopyCommand(Triggers.CopyWithKeyboard)));
  await settle();
  expect(board).toBe("");
  expect(console.error).toHaveBeenCalledWith(
    "Failed to copy to clipboard:",
    new Error(
      `The checklist would hold ${length} characters, more than a text can hold: copy fewer levels`,
    ),
  );
});
