import { beforeEach, describe, expect, it, vi } from "vitest";
import { toastStore } from "../shared/toasts";
import { invoke } from "../bridge";
import { SyncCommand } from "../commands/Command";
import { Triggers } from "../shared/triggers";
import type { RootStore } from "../app/RootStore";
import { id, quietConsole, storeWith } from "../testing/testSupport";
import { JOINED_LATER_FROM, MADE_AFTER_FRAME_FROM } from "./documentRecords";
import { SaveCurrentFileCommand } from "./SaveCurrentFileCommand";

vi.mock("../bridge", () => ({
  invoke: vi.fn(),
  isDesktopRuntime: () => true,
  platform: () => "linux",
}));

const A = id("a");
const PATH = "/home/user/list.vrl";

class Rename extends SyncCommand<string> {
  canExecute = () => true;
  execute(store: RootStore) {
    store.pool.getItemById(A)?.updateText(this.params as string);
  }
}

interface Call {
  content: string;
  answer: (error?: unknown) => void;
}

/** A native side whose answers the test gives, in any order; a write lands when it is answered. */
function fakeNative() {
  const calls: Call[] = [];
  const disk = new Map<string, string>();
  vi.mocked(invoke).mockReset();
  vi.mocked(invoke).mockImplementation((name, args) => {
    expect(name).toBe("atomic_write");
    const { filePath, content } = args as { filePath: string; content: string };
    return new Promise((resolve, reject) => {
      calls.push({
        content,
        answer: (error) => {
          if (error !== undefined) return reject(error);
          disk.set(filePath, content);
          resolve(null);
        },
      });
    });
  });
  return { calls, disk };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup(currentFile: string | null = PATH) {
  const store = storeWith([{ id: A, position: "a0", text: "start" }], { desktopRuntime: true });
  if (currentFile !== null) store.file.setCurrentFile(currentFile);
  return store;
}

const rename = (store: RootStore, text: string) =>
  store.commands.executeCommand(new Rename(Triggers.ChangeTextWithKeyboard, text));

describe("SaveCurrentFileCommand", () => {
  it("writes the whole document once per commit and records the save time", async () => {
    const native = fakeNative();
    const store = setup();
    rename(store, "one");
    expect(native.calls).toHaveLength(1);
    expect(native.calls[0].content).toBe(store.pool.poolToJSON());
    expect(store.file.lastUpdateDate).toBeNull();
    native.calls[0].answer();
    await flush();
    expect(store.file.lastUpdateDate).toBeInstanceOf(Date);
    expect(quietConsole().log).toHaveBeenCalledWith("execute: saving file " + PATH);
    expect(quietConsole().info).toHaveBeenCalledWith(`execute: file ${PATH} saved successfully`);
  });

  it("logs a failed write twice and keeps the last save time", async () => {
    const native = fakeNative();
    const store = setup();
    rename(store, "one");
    native.calls[0].answer("Parent directory does not exist: /home/user");
    await flush();
    expect(store.file.lastUpdateDate).toBeNull();
    const { error } = quietConsole();
    expect(error).toHaveBeenCalledWith(
      `execute: failed to save file ${PATH}: Parent directory does not exist: /home/user`,
    );
    expect(error).toHaveBeenCalledWith(
      "Error during command execution:",
      "Parent directory does not exist: /home/user",
    );
  });

  it.each([
    ["no document", null],
    ["an empty document path", ""],
  ])("does nothing with %s", async (_name, currentFile) => {
    const native = fakeNative();
    const store = setup(currentFile);
    rename(store, "one");
    await flush();
    expect(native.calls).toHaveLength(0);
    expect(quietConsole().warn).not.toHaveBeenCalled();
  });

  it("warns and skips when run directly without a document path", async () => {
    const native = fakeNative();
    const store = setup("");
    await new SaveCurrentFileCommand(Triggers.SaveFileWithTransaction).execute(store);
    expect(native.calls).toHaveLength(0);
    expect(quietConsole().warn).toHaveBeenCalledWith(
      "SaveCurrentFileCommand.execute: No current file set, skipping save.",
    );
  });

  it("writes nothing for a pool that breaks the schema", async () => {
    const native = fakeNative();
    const store = setup();
    store.transactions.transaction(
      () => store.pool.getItemById(A)?.updateField("position", 5),
      Triggers.testAct,
      "test",
    );
    await flush();
    expect(native.calls).toHaveLength(0);
    expect(quietConsole().log).not.toHaveBeenCalledWith("execute: saving file " + PATH);
    const [line, error] = quietConsole().error.mock.calls[0];
    expect(line).toBe("Error during command execution:");
    expect((error as Error).message).toMatch(/^Validation failed: /);
  });

  it("leaves the last commit's text on disk whatever order the answers come in", async () => {
    const native = fakeNative();
    const store = setup();
    for (const text of ["one", "two", "three", "four"]) rename(store, text);
    expect(native.calls).toHaveLength(1);
    native.calls[0].answer();
    await flush();
    expect(native.calls).toHaveLength(2);
    expect(JSON.parse(native.calls[1].content)[0].text).toBe("four");
    rename(store, "five");
    rename(store, "six");
    native.calls[1].answer("disk full");
    await flush();
    expect(native.calls).toHaveLength(3);
    native.calls[2].answer();
    await flush();
    expect(JSON.parse(native.disk.get(PATH) as string)[0].text).toBe("six");
    expect(native.disk.get(PATH)).toBe(store.pool.poolToJSON());
  });

  it("keeps the writes of two documents apart", async () => {
    const native = fakeNative();
    const store = setup();
    rename(store, "one");
    store.file.setCurrentFile("/other.vrl");
    rename(store, "two");
    expect(native.calls).toHaveLength(2);
    native.calls[1].answer();
    native.calls[0].answer();
    await flush();
    expect(JSON.parse(native.disk.get(PATH) as string)[0].text).toBe("one");
    expect(JSON.parse(native.disk.get("/other.vrl") as string)[0].text).toBe("two");
  });

  describe("tells the user when the document on disk is behind", () => {
    const errorToasts = () => toastStore.list().filter((toast) => toast.kind === "error");
    beforeEach(() => {
      for (const toast of toastStore.list()) toastStore.close(toast.id);
    });

    it("shows one lasting notice for a run of failures and closes it at the next save", async () => {
      const native = fakeNative();
      const store = setup();
      rename(store, "one");
      native.calls[0].answer("Unable to create temporary file /home/user/list.vrl.tmp: denied");
      await flush();
      expect(errorToasts()).toEqual([
        expect.objectContaining({
          title: "The document could not be saved",
          description: expect.stringContaining(
            "list.vrl: Unable to create temporary file /home/user/list.vrl.tmp: denied",
          ),
          timeout: 0,
        }),
      ]);
      rename(store, "two");
      native.calls[1].answer("disk full");
      await flush();
      expect(errorToasts()).toHaveLength(1);
      expect(errorToasts()[0].description).toContain("disk full");
      rename(store, "three");
      native.calls[2].answer();
      await flush();
      expect(errorToasts()).toEqual([]);
    });

    it("shows the notice when the pool cannot be written at all", async () => {
      fakeNative();
      const store = setup();
      store.transactions.transaction(
        () => store.pool.getItemById(A)?.updateField("position", 5),
        Triggers.testAct,
        "test",
      );
      await flush();
      expect(errorToasts()).toHaveLength(1);
      expect(errorToasts()[0].description).toMatch(/^list\.vrl: Validation failed: /);
    });
  });

  // Enough records for the text to be made after the commit's frame, joined at once or a run of
  // records per turn; the first one is the renamed item.
  describe.each([
    ["made", MADE_AFTER_FRAME_FROM],
    ["joined in runs", JOINED_LATER_FROM],
  ])("of a large document, whose text is %s after the commit's frame", (_how, count) => {
    const large = () => {
      const others = Array.from({ length: count }, (_, n) => ({
        id: id(`r${String(n).padStart(5, "0")}x`),
        position: `b${String(n).padStart(5, "0")}`,
        text: `Task ${n}`,
      }));
      const store = storeWith([{ id: A, position: "a0", text: "start" }, ...others], {
        desktopRuntime: true,
      });
      store.file.setCurrentFile(PATH);
      return store;
    };
    const until = async (check: () => boolean) => {
      while (!check()) await flush();
    };
    const firstText = (content: string) => (JSON.parse(content) as { text: string }[])[0].text;

    it.each<[string, string[], (string | undefined)[], boolean, string | undefined]>([
      ["writes two quick commits in order, each as it stood", ["one", "two"], [], false, "two"],
      ["holds what a close waits for until the commit's save has landed", ["one"], [], true, "one"],
      ["reports a failing write as a small document's", ["one"], ["disk full"], false, undefined],
    ])("%s", async (_name, texts, failures, closing, onDisk) => {
      const native = fakeNative();
      const store = large();
      for (const text of texts) rename(store, text);
      // The commits' own task neither joins the text nor hands it to the host.
      expect(native.calls).toHaveLength(0);
      // What a window's close waits for before it asks anything of the user.
      let idle = false;
      const closed = closing ? store.file.saveQueue.idle().then(() => (idle = true)) : undefined;
      for (const [at, text] of texts.entries()) {
        await until(() => native.calls.length > at);
        expect(firstText(native.calls[at].content)).toBe(text);
        expect(idle).toBe(false);
        native.calls[at].answer(failures[at]);
      }
      await flush();
      await closed;
      expect(native.calls).toHaveLength(texts.length);
      expect(native.disk.get(PATH)).toBe(
        onDisk === undefined ? undefined : store.pool.poolToJSON(),
      );
      expect(store.file.saveQueue.failure(PATH)).toBe(failures.at(-1));
      expect(idle).toBe(closing);
      const { error } = quietConsole();
      for (const failure of failures) {
        expect(error).toHaveBeenCalledWith(`execute: failed to save file ${PATH}: ${failure}`);
      }
    });

    it("writes nothing when a record is not valid", async () => {
      const native = fakeNative();
      const store = large();
      store.transactions.transaction(
        () => store.pool.getItemById(A)?.updateField("position", 5),
        Triggers.testAct,
        "test",
      );
      await flush();
      await store.file.saveQueue.idle();
      expect(native.calls).toHaveLength(0);
      const [line, error] = quietConsole().error.mock.calls[0];
      expect(line).toBe("Error during command execution:");
      expect((error as Error).message).toMatch(/^Validation failed: /);
    });
  });
});
