import { autorun } from "mobx";
import { bench, describe } from "vitest";
import { SyncCommand } from "../commands/Command";
import { Triggers } from "../shared/triggers";
import { Column } from "../model/Column";
import type { Item } from "../model/Item";
import { createRootStore, type RootStore } from "../app/RootStore";
import { registerFormats } from "../model/schema";

// Each group compares one model path with its baseline in the same run; the ratios are the
// summary lines ("x faster than"). Run with NODE_ENV=production to measure MobX as the page
// ships it; without it MobX runs its development checks.

registerFormats();

// The host's bridge, answering every write at once, so that commits hand their snapshot to a save.
Object.assign(globalThis, {
  window: {
    vintrel: {
      platform: "linux",
      desktop: true,
      invoke: async () => null,
      addListener: () => 0,
      removeListener: () => undefined,
    },
  },
});
console.log = () => undefined;
console.info = () => undefined;

const stamp = "2025-03-01T14:05:09.120Z";

function itemId(index: number): string {
  return "b" + index.toString(36).padStart(23, "0");
}

/** A document of `count` items: ten folders at the top, the rest spread under them. */
function documentText(count: number, extra: Record<string, unknown> = {}): string {
  const records = [];
  for (let index = 0; index < count; index += 1) {
    records.push({
      id: itemId(index),
      parent_id: index < 10 ? "root" : itemId(index % 10),
      position: "a" + index.toString(36),
      text: `Task ${index} – café`,
      finished: index % 3 === 0,
      finishedAt: index % 3 === 0 ? stamp : null,
      trashed: false,
      trashedAt: null,
      createdAt: stamp,
      updatedAt: stamp,
      ...extra,
    });
  }
  return JSON.stringify(records);
}

function loadedStore(text: string, desktopRuntime = false): RootStore {
  const store = createRootStore({ desktopRuntime });
  store.pool.JSONToPool(text);
  return store;
}

/** Data made when a group first runs and dropped after its last bench, so no group weighs on another. */
function groupData<T>(make: () => T) {
  let data: T | undefined;
  return {
    get: () => (data ??= make()),
    release: {
      teardown: (_task: unknown, mode: "warmup" | "run") =>
        void (mode === "run" && (data = undefined)),
    },
  };
}

const fixedRuns = (runs: number) => ({
  time: 0,
  iterations: runs,
  warmupTime: 0,
  warmupIterations: 2,
});

for (const [count, runs] of [
  [1_000, 200],
  [10_000, 40],
  [100_000, 8],
] as const) {
  describe(`load ${count} items`, () => {
    // Empty stores made ahead, so that a run measures the load alone.
    const data = groupData(() => ({
      text: documentText(count),
      stores: Array.from({ length: runs + 4 }, () => createRootStore({ desktopRuntime: false })),
      holders: Array.from({ length: runs + 4 }, () => ({ records: undefined as unknown })),
    }));
    bench("JSON.parse", () => void JSON.parse(data.get().text), fixedRuns(runs));
    // The parsed records kept by an object made ahead, as a loaded store keeps its items: such an
    // object has been promoted to the collector's old generation, so what it holds outlives the
    // young collections until a full one, and the collector copies it on. That share of a load is
    // the engine's cost of keeping what was read.
    const keepParsed = () => {
      const holder = data.get().holders.pop() as { records: unknown };
      holder.records = JSON.parse(data.get().text);
    };
    bench("JSON.parse, kept by an object made ahead", keepParsed, fixedRuns(runs));
    bench(
      "JSONToPool",
      () => (data.get().stores.pop() as RootStore).pool.JSONToPool(data.get().text),
      fixedRuns(runs),
    );
  });
}

// Keys the application does not know are read a second time from the text, to keep their bytes,
// once a record is first written: the load itself leaves them to that.
for (const [count, runs] of [
  [1_000, 200],
  [10_000, 40],
  [100_000, 8],
] as const) {
  describe(`load ${count} items with keys of other applications`, () => {
    const data = groupData(() => ({
      text: documentText(count, { tag: "kept", count: 7, meta: { a: [1, 2.5], b: null } }),
      stores: Array.from({ length: runs + 4 }, () => createRootStore({ desktopRuntime: false })),
    }));
    bench("JSON.parse", () => void JSON.parse(data.get().text), fixedRuns(runs));
    bench(
      "JSONToPool",
      () => (data.get().stores.pop() as RootStore).pool.JSONToPool(data.get().text),
      { ...fixedRuns(runs), ...data.release },
    );
  });
}

describe("write 10000 items", () => {
  const runs = 20;
  const data = groupData(() => {
    const text = documentText(10_000);
    const warm = loadedStore(text);
    warm.pool.poolToJSON();
    return {
      warm,
      fresh: Array.from({ length: runs + 4 }, () => loadedStore(text)),
      plain: warm.pool.items.map((item) => item.toPlain()),
    };
  });
  bench(
    "JSON.stringify of the plain records",
    () => void JSON.stringify(data.get().plain),
    fixedRuns(runs),
  );
  bench(
    "poolToJSON, first write after a load",
    () => void data.get().fresh.pop()?.pool.poolToJSON(),
    fixedRuns(runs),
  );
  bench("poolToJSON, a later write", () => void data.get().warm.pool.poolToJSON(), fixedRuns(runs));
});

describe("write 100000 items", () => {
  const data = groupData(() => {
    const store = loadedStore(documentText(100_000));
    store.pool.poolToJSON();
    return { store, plain: store.pool.items.map((item) => item.toPlain()) };
  });
  bench("JSON.stringify of the plain records", () => void JSON.stringify(data.get().plain));
  bench("poolToJSON, a later write", () => void data.get().store.pool.poolToJSON(), data.release);
});

class ToggleFinished extends SyncCommand<Item> {
  canExecute = () => true;
  execute() {
    this.params?.toggleFinished();
  }
}

describe("one command on 100000 items", () => {
  const data = groupData(() => {
    const store = loadedStore(documentText(100_000), true);
    store.file.setCurrentFile("/tmp/bench.vrl");
    store.pool.poolToJSON();
    return {
      store,
      target: store.pool.items[500],
      plain: store.pool.items.map((item) => item.toPlain()),
    };
  });
  bench("JSON.stringify of the pool", () => void JSON.stringify(data.get().plain));
  bench(
    "toggle, commit, save",
    () => {
      const { store, target } = data.get();
      store.commands.executeCommand(
        new ToggleFinished(Triggers.ToggleFinishedWithKeyboard, target),
      );
    },
    // Each commit's save goes on after the commit, and the runs do not wait for it: a count of
    // runs rather than a time, so that the saves still to join their texts stay within the heap.
    { ...fixedRuns(300), ...data.release },
  );
});

/** What the views do: one reaction for the column, one per row. */
function observeColumn(column: Column): () => void {
  const disposers = [
    autorun(() => {
      for (const entry of column.columnItems) void entry.item.id;
    }),
  ];
  for (const entry of column.columnItems) {
    disposers.push(
      autorun(() => {
        void [entry.state, entry.hasChildren, entry.item.text, entry.item.finished];
      }),
    );
  }
  return () => disposers.forEach((dispose) => dispose());
}

describe("a column of 10000 children", () => {
  const parentId = itemId(3);
  const data = groupData(() => {
    const store = loadedStore(documentText(10_000 * 10 + 10));
    store.file.setCurrentFile("/tmp/bench.vrl");
    const shown = new Column(store, parentId);
    observeColumn(shown);
    return { store, child: shown.columnItems[5000].item };
  });
  bench("first derivation", () => observeColumn(new Column(data.get().store, parentId))());
  bench(
    "derivation after one child changed",
    () => {
      const { store, child } = data.get();
      store.transactions.transaction(() => child.toggleFinished(), Triggers.testAct, "test");
    },
    data.release,
  );
});
