// @vitest-environment jsdom
import { cleanup, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChangeTextCommand } from "../commands/edit/ChangeTextCommand";
import { Triggers } from "../commands/triggers";
import { onEditingEvent } from "../model/editingEvents";
import type { RootStore } from "../model/RootStore";
import { StoreContext } from "../model/StoreContext";
import { id, storeWith } from "../model/testSupport";
import { CLOSE_REQUESTED_EVENT } from "./closeRequest";
import { useSaveBeforeClose } from "./saveBeforeClose";
import { installTestHost, settle, type TestHost } from "./testHost";

const PATH = "/docs/list.vrl";

let host: TestHost;
let store: RootStore;
let stopEditor: () => void;
beforeEach(() => {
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
