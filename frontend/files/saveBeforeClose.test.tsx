// @vitest-environment jsdom
import { cleanup, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChangeTextCommand } from "../commands/edit/ChangeTextCommand";
import { Triggers } from "../shared/triggers";
import { onEditingEvent } from "../model/editingEvents";
import type { RootStore } from "../app/RootStore";
import { StoreContext } from "../model/StoreContext";
import { id, quietConsole, storeWith } from "../testing/testSupport";
import { CLOSE_REQUESTED_EVENT, type CloseProgress, type CloseRequest } from "./closeRequest";
import { saveBeforeClose, useSaveBeforeClose } from "./saveBeforeClose";
import { STALLED_SAVE } from "./saveFailureWords";
import { installTestHost, settle, type TestHost } from "../testing/testHost";

const PATH = "/docs/list.vrl";

let host: TestHost;
let store: RootStore;
let stopEditor: () => void;
beforeEach(() => {
  quietConsole();
  host = installTestHost();
  store = storeWith([{ id: id("a"), text: "Milk" }], { desktopRuntime: true });
  store.file.setCurrentFile(PATH);
  // The open editor of item a: it holds typed text that only its commit writes to the item.
  stopEditor = onEditingEvent("endEditing", ({ itemId }) =>
    store.commands.executeCommand(
      new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId, value: "MilkZa" }),
    ),
  );
});
afterEach(() => {
  cleanup();
  stopEditor();
  vi.unstubAllGlobals();
});

/** Asks the page to close as the host does; resolves once the page lets it go. */
function requestClose(): Promise<void> {
  const waits: Promise<unknown>[] = [];
  window.dispatchEvent(
    new CustomEvent(CLOSE_REQUESTED_EVENT, {
      detail: { waitUntil: (p: Promise<unknown>) => waits.push(p) },
    }),
  );
  return Promise.allSettled(waits).then(() => undefined);
}

function mount() {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <StoreContext.Provider value={store}>{children}</StoreContext.Provider>
  );
  return renderHook(() => useSaveBeforeClose(), { wrapper });
}

const meaningful = () => host.names().filter((name) => !name.startsWith("plugin:store"));
const written = () => (JSON.parse(host.files.get(PATH) ?? "[]") as { text: string }[])[0]?.text;

describe("useSaveBeforeClose", () => {
  it("commits the open editor and lets the window go only once that save has landed", async () => {
    mount();
    store.ui.setEditingItemId(id("a"));
    host.hold("atomic_write");
    let closed = false;
    void requestClose().then(() => (closed = true));
    await settle();
    expect(closed).toBe(false);
    expect(meaningful()).toEqual(["atomic_write"]);
    await host.answer("atomic_write", 0);
    expect(closed).toBe(true);
    expect(written()).toBe("MilkZa");
  });

  it("lets the window go at once when nothing is being edited or saved", async () => {
    mount();
    let closed = false;
    void requestClose().then(() => (closed = true));
    await settle();
    expect(closed).toBe(true);
    expect(meaningful()).toEqual([]);
  });

  it("holds no close after it is gone", async () => {
    mount().unmount();
    store.ui.setEditingItemId(id("a"));
    await requestClose();
    expect(meaningful()).toEqual([]);
  });
});

const FULL = "Unable to write to temporary file: No space left on device (os error 28)";

/** Commits a new text for item a, which starts a save of the whole document. */
function change(text: string) {
  store.ui.setEditingItemId(id("a"));
  store.commands.executeCommand(
    new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId: id("a"), value: text }),
  );
  store.ui.setEditingItemId(null);
}

/** A close request as the host makes it, with the page's progress readable and a stall to give. */
function closeRequest(attended: boolean) {
  const looks: (() => CloseProgress)[] = [];
  const stalls = new Set<() => void>();
  const request: CloseRequest = {
    attended,
    waitUntil: () => undefined,
    watch: (look) => void looks.push(look),
    onStall: (listener) => {
      stalls.add(listener);
      return () => void stalls.delete(listener);
    },
  };
  return {
    request,
    progress: () => looks.map((look) => look()),
    stall: () => stalls.forEach((listener) => listener()),
  };
}

const writes = () => host.names().filter((name) => name === "atomic_write").length;

describe("saveBeforeClose", () => {
  it.each([
    {
      name: "a failed save followed by a change that saves",
      before: async () => {
        host.rejections.set("atomic_write", FULL);
        change("One");
        await settle();
        host.rejections.delete("atomic_write");
        change("Two");
      },
      writes: 2,
      onDisk: "Two",
    },
    {
      name: "a failed save and no change since: the close saves it again",
      before: async () => {
        host.rejections.set("atomic_write", FULL);
        change("One");
        await settle();
        host.rejections.delete("atomic_write");
      },
      writes: 2,
      onDisk: "One",
    },
    {
      name: "a failed save of a text that could not be made, then space for it",
      before: async () => {
        store.file.saveQueue.noteFailure(PATH, "Validation failed: []");
        await settle();
      },
      writes: 1,
      onDisk: "Milk",
    },
    {
      name: "nothing failed",
      before: () => Promise.resolve(change("One")),
      writes: 1,
      onDisk: "One",
    },
  ])(
    "lets the window go with the text on disk after $name",
    async ({ before, writes: count, onDisk }) => {
      await before();
      const outcome = await saveBeforeClose(store, closeRequest(false).request);
      expect(outcome).toEqual({ outcome: "saved" });
      expect(writes()).toBe(count);
      expect(written()).toBe(onDisk);
      expect(store.file.saveQueue.failure(PATH)).toBeUndefined();
    },
  );

  it("retries a failed save once when no one is there to ask, and says it is not saved", async () => {
    host.rejections.set("atomic_write", FULL);
    change("One");
    await settle();
    expect(store.file.saveQueue.failure(PATH)).toBe(FULL);
    const outcome = await saveBeforeClose(store, closeRequest(false).request);
    expect(outcome).toEqual({ outcome: "unsaved", reason: FULL });
    expect(writes()).toBe(2);
    expect(store.file.closeQuestion).toBeNull();
  });

  it.each([
    ["discard", { outcome: "discarded", reason: FULL }, 2],
    ["keep", { outcome: "kept" }, 2],
  ] as const)(
    "asks the user when the retry fails too; %s settles the close",
    async (choice, expected, count) => {
      host.rejections.set("atomic_write", FULL);
      change("One");
      await settle();
      const { request, progress } = closeRequest(true);
      const closing = saveBeforeClose(store, request);
      await vi.waitFor(() => expect(store.file.closeQuestion).not.toBeNull());
      expect(store.file.closeQuestion).toEqual({ path: PATH, words: "The disk is full." });
      expect(store.ui.context).toBe("dialog");
      expect(progress()[0].stage).toBe("asking");
      store.file.answerCloseQuestion(choice);
      expect(await closing).toEqual(expected);
      expect(writes()).toBe(count);
      expect(store.file.closeQuestion).toBeNull();
    },
  );

  it("tries again when the user asks to, and lets the window go once the save lands", async () => {
    host.rejections.set("atomic_write", FULL);
    change("One");
    await settle();
    const closing = saveBeforeClose(store, closeRequest(true).request);
    await vi.waitFor(() => expect(store.file.closeQuestion).not.toBeNull());
    store.file.answerCloseQuestion("retry");
    // Still full: the same question comes back after one more write.
    await vi.waitFor(() => expect(store.file.closeQuestion).not.toBeNull());
    expect(writes()).toBe(3);
    host.rejections.delete("atomic_write");
    store.file.answerCloseQuestion("retry");
    expect(await closing).toEqual({ outcome: "saved" });
    expect(writes()).toBe(4);
    expect(written()).toBe("One");
  });

  it("reports each step of a save as it goes, and a stall the host finds ends the wait", async () => {
    host.hold("atomic_write");
    change("One");
    const { request, progress, stall } = closeRequest(false);
    const closing = saveBeforeClose(store, request);
    await settle();
    const [writing] = progress();
    expect(writing.stage).toBe("writing");
    stall();
    expect(await closing).toEqual({ outcome: "unsaved", reason: STALLED_SAVE });
    await host.answer("atomic_write", 0);
    expect(progress()[0].steps).toBeGreaterThan(writing.steps);
  });

  it("asks about a stalled save in the user's words when someone is there", async () => {
    host.hold("atomic_write");
    change("One");
    const { request, stall } = closeRequest(true);
    const closing = saveBeforeClose(store, request);
    await settle();
    stall();
    await vi.waitFor(() => expect(store.file.closeQuestion).not.toBeNull());
    expect(store.file.closeQuestion?.words).toBe(
      "The disk has stopped answering while the document was being saved.",
    );
    // The write lands meanwhile: trying again finds it saved.
    await host.answer("atomic_write", 0);
    store.file.answerCloseQuestion("retry");
    expect(await closing).toEqual({ outcome: "saved" });
    expect(writes()).toBe(1);
  });
});
