import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AnyCommand } from "../commands/Command";
import { Triggers } from "../shared/triggers";
import type { RootStore } from "../app/RootStore";
import { id, quietConsole, storeWith } from "../testing/testSupport";
import { CloseCurrentFileCommand } from "./CloseCurrentFileCommand";
import { NewFileCommand } from "./NewFileCommand";
import { OpenFileCommand } from "./OpenFileCommand";
import { installTestHost, settle, type TestHost } from "../testing/testHost";
import { dragRecord } from "../testing/dragRecord";

const FILTERS = [{ name: "Vintrel files", extensions: ["vrl"] }];
const OLD = "/docs/old.vrl";

const doc = (...names: string[]) =>
  JSON.stringify(names.map((name) => ({ id: id(name), parent_id: "root", position: "a0" })));
const idsOf = (text: string) => (JSON.parse(text) as { id: string }[]).map((r) => r.id);

let host: TestHost;
beforeEach(() => {
  host = installTestHost();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

/** A store with the document OLD open (items x and y, x selected and open, one undo step). */
async function storeWithOpenDocument(): Promise<RootStore> {
  const store = storeWith([{ id: id("x") }, { id: id("y"), parent_id: id("x") }], {
    desktopRuntime: true,
  });
  store.file.setCurrentFile(OLD);
  store.ui.selectedItem(id("x"));
  store.ui.openFolder(id("x"));
  store.transactions.transaction(
    () => store.pool.getItemById(id("y"))?.updateText("edited"),
    Triggers.testAct,
    "transaction",
  );
  await settle();
  host.calls.length = 0;
  return store;
}

/** What the page shows at this moment. */
function snapshot(store: RootStore) {
  return {
    currentFile: store.file.currentFile,
    lastUpdateDate: store.file.lastUpdateDate,
    items: store.pool.items.map((item) => item.id),
    selection: store.ui.selection.slice(),
    path: store.ui.path.slice(),
    undo: store.transactions.undoStack.length,
    redo: store.transactions.redoStack.length,
  };
}

const run = async (store: RootStore, command: AnyCommand) => {
  store.commands.executeCommand(command);
  await settle();
};
const newFile = () => new NewFileCommand(Triggers.NewFileWithMouse);
const openFile = (path?: string) =>
  new OpenFileCommand(Triggers.OpenFileWithMouse, path === undefined ? undefined : { path });
const closeFile = () => new CloseCurrentFileCommand(Triggers.CloseCurrentFileWithMouse);

/** The state of the page each time the host is asked something. */
function watchCalls(store: RootStore) {
  const seen: { name: string; state: ReturnType<typeof snapshot> }[] = [];
  const invoke = window.vintrel!.invoke.bind(window.vintrel);
  vi.spyOn(window.vintrel!, "invoke").mockImplementation((name, args) => {
    if (!name.startsWith("plugin:store")) seen.push({ name, state: snapshot(store) });
    return invoke(name, args);
  });
  return seen;
}

function transactionsOf(store: RootStore) {
  const spy = vi.spyOn(store.transactions, "transaction");
  return () => spy.mock.calls.map(([, trigger, type]) => [trigger.name, type]);
}

const closedWith = (interfaceState: { selection: string[]; path: string[] }) => ({
  currentFile: null,
  lastUpdateDate: null,
  items: [],
  undo: 0,
  redo: 0,
  ...interfaceState,
});

describe("the order of effects", () => {
  it("Close empties the document in a file transaction and keeps selection and path", async () => {
    const store = await storeWithOpenDocument();
    const transactions = transactionsOf(store);
    await run(store, closeFile());
    expect(snapshot(store)).toEqual(closedWith({ selection: [id("x")], path: [id("x")] }));
    expect(transactions()).toEqual([["clearPool", "file"]]);
    expect(host.names()).toEqual([]);
  });

  it("New closes first, asks where, writes an empty document, then opens and lists it", async () => {
    const store = await storeWithOpenDocument();
    host.saveDialog = "/docs/new.vrl";
    host.preferences.set("recentFiles", { value: [OLD] });
    await store.configuration.fetchConfig();
    const seen = watchCalls(store);
    const transactions = transactionsOf(store);
    await run(store, newFile());
    const closed = closedWith({ selection: [], path: [] });
    expect(seen).toEqual([
      { name: "plugin:dialog|save", state: closed },
      { name: "plugin:fs|write_text_file", state: closed },
    ]);
    expect(host.calls.find((c) => c.name === "plugin:dialog|save")?.args).toEqual({
      options: { filters: FILTERS },
    });
    expect(host.files.get("/docs/new.vrl")).toBe("[]");
    expect(snapshot(store)).toEqual({ ...closed, currentFile: "/docs/new.vrl" });
    expect(store.configuration.recentFiles).toEqual(["/docs/new.vrl", OLD]);
    expect(host.preferences.get("recentFiles")).toEqual({ value: ["/docs/new.vrl", OLD] });
    expect(transactions()).toEqual([["clearPool", "file"]]);
    expect(host.names()).not.toContain("atomic_write");
  });

  it("Open closes first, asks which, reads it, then loads it with nothing to undo", async () => {
    const store = await storeWithOpenDocument();
    host.openDialog = "/docs/list.vrl";
    host.files.set("/docs/list.vrl", doc("a", "b"));
    const seen = watchCalls(store);
    const transactions = transactionsOf(store);
    await run(store, openFile());
    const closed = closedWith({ selection: [id("x")], path: [id("x")] });
    expect(seen).toEqual([
      { name: "plugin:dialog|open", state: closed },
      { name: "plugin:fs|read_text_file", state: closed },
    ]);
    expect(host.calls.find((c) => c.name === "plugin:dialog|open")?.args).toEqual({
      options: { multiple: false, directory: false, filters: FILTERS },
    });
    expect(snapshot(store)).toEqual({
      ...closedWith({ selection: [], path: [] }),
      currentFile: "/docs/list.vrl",
      items: [id("a"), id("b")],
    });
    expect(transactions()).toEqual([
      ["clearPool", "file"],
      ["replacePool", "transaction"],
    ]);
    expect(store.configuration.recentFiles).toEqual(["/docs/list.vrl"]);
    expect(host.names()).not.toContain("atomic_write");
  });

  it.each([
    ["a path", { path: "/docs/list.vrl" }, []],
    ["an empty path", { path: "" }, ["plugin:dialog|open"]],
    ["no path", undefined, ["plugin:dialog|open"]],
  ])("Open with %s asks the dialog only when it has no path", async (_name, params, dialog) => {
    const store = await storeWithOpenDocument();
    host.openDialog = "/docs/list.vrl";
    host.files.set("/docs/list.vrl", doc("a"));
    await run(store, new OpenFileCommand(Triggers.OpenFileWithMouse, params));
    expect(host.names().filter((n) => n.startsWith("plugin:dialog"))).toEqual(dialog);
    expect(store.file.currentFile).toBe("/docs/list.vrl");
  });

  it.each([
    ["an empty document", "[]", [], [["clearPool", "file"]]],
    ["a document behind a byte-order mark", "\uFEFF" + doc("a"), [id("a")], undefined],
  ])("Open loads %s", async (_name, text, items, expected) => {
    const store = await storeWithOpenDocument();
    host.files.set("/docs/list.vrl", text);
    const transactions = transactionsOf(store);
    await run(store, openFile("/docs/list.vrl"));
    expect(snapshot(store)).toMatchObject({ currentFile: "/docs/list.vrl", items, undo: 0 });
    if (expected !== undefined) expect(transactions()).toEqual(expected);
  });

  it("Open of the open document reads it again from disk and drops the history", async () => {
    const store = await storeWithOpenDocument();
    host.files.set(OLD, doc("x"));
    await run(store, openFile(OLD));
    expect(snapshot(store)).toEqual({
      ...closedWith({ selection: [], path: [] }),
      currentFile: OLD,
      items: [id("x")],
    });
  });
});

describe("canExecute", () => {
  type Arrange = (store: RootStore) => void;
  const contexts: [string, Arrange][] = [
    ["none", () => undefined],
    ["selection", (s) => s.ui.selectedItem(id("x"))],
    ["dialog (Files dialog)", (s) => s.ui.setCommandMenu({ isOpen: true })],
    ["dialog (print dialog)", (s) => s.ui.setPrintDialog({ isOpen: true })],
    [
      "contextmenu",
      (s) => s.ui.updateContextMenu({ isOpen: true, columnId: null, itemId: null, x: 0, y: 0 }),
    ],
    ["edition", (s) => s.ui.setEditingItemId(id("x"))],
    ["drag", (s) => s.ui.setDragging(dragRecord("drag", [id("x")]))],
  ];
  const expected: Record<string, [newOrOpen: boolean, close: boolean]> = {
    none: [true, true],
    selection: [true, true],
    "dialog (Files dialog)": [true, true],
    "dialog (print dialog)": [true, true],
    contextmenu: [false, true],
    edition: [false, true],
    drag: [false, true],
  };

  it.each(contexts)("with a document open, in the context %s", (name, arrange) => {
    const store = storeWith([{ id: id("x") }]);
    store.file.setCurrentFile(OLD);
    arrange(store);
    const [newOrOpen, close] = expected[name];
    expect([newFile(), openFile(), closeFile()].map((c) => c.canExecute(store))).toEqual([
      newOrOpen,
      newOrOpen,
      close,
    ]);
  });

  it.each([
    ["no document", null],
    ["an empty document path", ""],
  ])("with %s, New and Open run and Close does not", (_name, currentFile) => {
    const store = storeWith([]);
    if (currentFile !== null) store.file.setCurrentFile(currentFile);
    expect(store.ui.context).toBe("dialog");
    expect([newFile(), openFile(), closeFile()].map((c) => c.canExecute(store))).toEqual([
      true,
      true,
      false,
    ]);
  });

  it("a command that may not run changes nothing", async () => {
    const store = await storeWithOpenDocument();
    store.ui.setEditingItemId(id("y"));
    host.files.set("/docs/list.vrl", doc("a"));
    await run(store, openFile("/docs/list.vrl"));
    expect(store.file.currentFile).toBe(OLD);
    expect(host.names()).toEqual([]);
  });
});

describe("failures and cancelled dialogs", () => {
  it.each([
    ["New", newFile, { selection: [], path: [] }],
    ["Open", () => openFile(), { selection: [id("x")], path: [id("x")] }],
  ])("a cancelled dialog of %s leaves no document open", async (_name, command, ui) => {
    const store = await storeWithOpenDocument();
    host.preferences.set("recentFiles", { value: [OLD] });
    await store.configuration.fetchConfig();
    await run(store, command());
    expect(snapshot(store)).toEqual(closedWith(ui));
    expect(store.configuration.recentFiles).toEqual([OLD]);
    expect(host.names()).not.toContain("plugin:fs|read_text_file");
    expect(host.names()).not.toContain("plugin:fs|write_text_file");
  });

  it.each([
    ["not JSON", "[{"],
    ["an object", '{"id":"x"}'],
    [
      "a record whose id has a capital",
      JSON.stringify([{ id: "A".repeat(24), parent_id: "root", position: "a0" }]),
    ],
    [
      "a record whose text is null",
      JSON.stringify([{ id: id("a"), parent_id: "root", position: "a0", text: null }]),
    ],
  ])("a file holding %s leaves no document and an empty pool", async (_name, text) => {
    const store = await storeWithOpenDocument();
    host.files.set("/docs/bad.vrl", text);
    await run(store, openFile("/docs/bad.vrl"));
    expect(snapshot(store)).toEqual(closedWith({ selection: [], path: [] }));
    expect(store.configuration.recentFiles).toEqual([]);
    const [line] = quietConsole().error.mock.calls.at(-1) ?? [];
    expect(line).toBe("Error during command execution:");
    expect(host.names()).not.toContain("atomic_write");
  });

  it("a file that cannot be read keeps its place among the recent files", async () => {
    const store = await storeWithOpenDocument();
    host.preferences.set("recentFiles", { value: [OLD, "/docs/gone.vrl"] });
    await store.configuration.fetchConfig();
    await run(store, openFile("/docs/gone.vrl"));
    expect(snapshot(store)).toEqual(closedWith({ selection: [id("x")], path: [id("x")] }));
    expect(store.configuration.recentFiles).toEqual([OLD, "/docs/gone.vrl"]);
    expect(quietConsole().error).toHaveBeenCalledWith(
      "Error during command execution:",
      "failed to read /docs/gone.vrl: No such file or directory",
    );
  });

  it("a failed write of a new document opens nothing and lists nothing", async () => {
    const store = await storeWithOpenDocument();
    host.saveDialog = "/readonly/new.vrl";
    host.rejections.set("plugin:fs|write_text_file", "failed to write: Permission denied");
    await run(store, newFile());
    expect(snapshot(store)).toEqual(closedWith({ selection: [], path: [] }));
    expect(store.configuration.recentFiles).toEqual([]);
    expect(host.preferences.has("recentFiles")).toBe(false);
  });
});

describe("the recent files kept by New and Open", () => {
  const paths = (count: number) => Array.from({ length: count }, (_, at) => `/docs/${at}.vrl`);

  it.each([
    [
      "a path not listed goes first",
      ["/a.vrl", "/b.vrl"],
      "/c.vrl",
      ["/c.vrl", "/a.vrl", "/b.vrl"],
    ],
    [
      "the third moves to the front",
      ["/a.vrl", "/b.vrl", "/c.vrl"],
      "/c.vrl",
      ["/c.vrl", "/a.vrl", "/b.vrl"],
    ],
    ["an eleventh drops the oldest", paths(10), "/new.vrl", ["/new.vrl", ...paths(9)]],
    ["letter case makes another path", ["/a.vrl"], "/A.vrl", ["/A.vrl", "/a.vrl"]],
  ])("%s", async (_name, before, opened, after) => {
    const store = await storeWithOpenDocument();
    host.preferences.set("recentFiles", { value: before });
    await store.configuration.fetchConfig();
    host.files.set(opened, "[]");
    await run(store, openFile(opened));
    expect(store.configuration.recentFiles).toEqual(after);
    expect(host.preferences.get("recentFiles")).toEqual({ value: after });
  });
});

describe("overlapping file commands", () => {
  const X = "/docs/x.vrl";
  const Y = "/docs/y.vrl";

  /** Every write of every file carries only that file's own items. */
  function expectNoMixing(originals: Map<string, string>) {
    for (const call of host.calls.filter((c) => c.name === "atomic_write")) {
      const path = call.args.filePath as string;
      const own = idsOf(originals.get(path) ?? "[]");
      expect(idsOf(call.args.content as string).filter((i) => !own.includes(i))).toEqual([]);
    }
  }

  async function editFirstItem(store: RootStore) {
    store.transactions.transaction(
      () => store.pool.items[0]?.updateText("changed"),
      Triggers.testAct,
      "transaction",
    );
    await settle();
  }

  it.each([
    ["x, then y", doc("a", "b"), doc("c"), [0, 1]],
    ["y, then x", doc("a", "b"), doc("c"), [1, 0]],
    ["x, then an empty y", doc("a", "b"), "[]", [0, 1]],
    ["an empty y, then x", doc("a", "b"), "[]", [1, 0]],
  ])("two opens answered %s show the later one", async (_name, xText, yText, order) => {
    const store = await storeWithOpenDocument();
    host.files.set(X, xText);
    host.files.set(Y, yText);
    const originals = new Map(host.files);
    host.hold("plugin:fs|read_text_file");
    store.commands.executeCommand(openFile(X));
    store.commands.executeCommand(openFile(Y));
    for (const index of order) await host.answer("plugin:fs|read_text_file", index);
    expect(store.file.currentFile).toBe(Y);
    expect(store.pool.items.map((item) => item.id)).toEqual(idsOf(yText));
    expect(store.configuration.recentFiles).toEqual([Y]);
    expect(quietConsole().error).not.toHaveBeenCalled();
    if (store.pool.items.length > 0) await editFirstItem(store);
    expectNoMixing(originals);
    expect(host.names().filter((n) => n === "atomic_write").length).toBe(
      store.pool.items.length > 0 ? 1 : 0,
    );
  });

  it("a New overtaken while its dialog is up writes nothing and opens nothing", async () => {
    const store = await storeWithOpenDocument();
    host.files.set(Y, doc("c"));
    host.saveDialog = X;
    host.hold("plugin:dialog|save");
    store.commands.executeCommand(newFile());
    await run(store, openFile(Y));
    await host.answer("plugin:dialog|save", 0);
    expect(store.file.currentFile).toBe(Y);
    expect(host.files.has(X)).toBe(false);
    expect(store.configuration.recentFiles).toEqual([Y]);
  });

  it("an Open overtaken by a New while reading leaves the new document alone", async () => {
    const store = await storeWithOpenDocument();
    host.files.set(X, doc("a"));
    host.saveDialog = Y;
    host.hold("plugin:fs|read_text_file");
    store.commands.executeCommand(openFile(X));
    await run(store, newFile());
    await host.answer("plugin:fs|read_text_file", 0);
    expect(snapshot(store)).toMatchObject({ currentFile: Y, items: [] });
    expect(host.files.get(Y)).toBe("[]");
  });
});

describe("opening a document whose save is still being written", () => {
  /** Holds every atomic_write: its content reaches the file only when the test lets it land. */
  function holdWrites(): (() => Promise<void>)[] {
    const landings: (() => Promise<void>)[] = [];
    const invoke = window.vintrel!.invoke.bind(window.vintrel);
    vi.spyOn(window.vintrel!, "invoke").mockImplementation((name, args) => {
      if (name !== "atomic_write") return invoke(name, args);
      return new Promise((resolve, reject) => {
        landings.push(async () => {
          invoke(name, args).then(resolve, reject);
          await settle();
        });
      });
    });
    return landings;
  }

  const textOf = (store: RootStore, name: string) => store.pool.getItemById(id(name))?.text;

  it.each([
    ["by its path", () => openFile(OLD)],
    ["from the open dialog", () => openFile()],
  ])("reads it %s only once its saves have landed, and shows the newest text", async (_n, open) => {
    const store = await storeWithOpenDocument();
    host.openDialog = OLD;
    const landings = holdWrites();
    for (const text of ["newer", "newest"]) {
      store.transactions.transaction(
        () => store.pool.getItemById(id("y"))?.updateText(text),
        Triggers.testAct,
        "transaction",
      );
    }
    await run(store, open());
    expect(host.names()).not.toContain("plugin:fs|read_text_file");

    await landings[0]();
    expect(host.names()).not.toContain("plugin:fs|read_text_file");
    await landings[1]();
    expect(host.names().filter((n) => n === "plugin:fs|read_text_file")).toHaveLength(1);
    expect(snapshot(store)).toMatchObject({ currentFile: OLD, items: [id("x"), id("y")] });
    expect(textOf(store, "y")).toBe("newest");
    expect(JSON.parse(host.files.get(OLD) as string)[1].text).toBe("newest");
  });

  it("reads another document at once", async () => {
    const store = await storeWithOpenDocument();
    host.files.set("/docs/list.vrl", doc("a"));
    holdWrites();
    store.transactions.transaction(
      () => store.pool.getItemById(id("y"))?.updateText("newest"),
      Triggers.testAct,
      "transaction",
    );
    await run(store, openFile("/docs/list.vrl"));
    expect(snapshot(store)).toMatchObject({ currentFile: "/docs/list.vrl", items: [id("a")] });
  });
});
