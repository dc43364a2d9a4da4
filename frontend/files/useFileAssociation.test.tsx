// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RootStore } from "../app/RootStore";
import { StoreContext } from "../model/StoreContext";
import { id, quietConsole, storeWith } from "../testing/testSupport";
import { installTestHost, settle, type TestHost } from "../testing/testHost";
import { useFileAssociation } from "./useFileAssociation";

const A = "/docs/a.vrl";
const B = "/docs/b.vrl";
const doc = (name: string) => JSON.stringify([{ id: id(name), parent_id: "root", position: "a0" }]);

let host: TestHost;
let store: RootStore;
beforeEach(() => {
  host = installTestHost();
  host.files.set(A, doc("a"));
  host.files.set(B, doc("b"));
  store = storeWith([], { desktopRuntime: true });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function mount({ strict = false } = {}) {
  const wrapper = ({ children }: { children: ReactNode }) => {
    const provided = <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
    return strict ? <StrictMode>{provided}</StrictMode> : provided;
  };
  return renderHook(() => useFileAssociation(), { wrapper });
}

const opened = () => store.file.currentFile;
const meaningful = () =>
  host.names().filter((name) => !name.startsWith("plugin:store") && name !== "atomic_write");

describe("useFileAssociation", () => {
  it("opens the document named at launch, then subscribes", async () => {
    host.startupFile = A;
    mount();
    await act(settle);
    expect(opened()).toBe(A);
    expect(meaningful()).toEqual([
      "get_startup_file",
      "plugin:fs|read_text_file",
      "plugin:event|listen",
    ]);
    expect(quietConsole().log).toHaveBeenCalledWith("🎉 Opening file:", A);
    expect(host.calls.find((c) => c.name === "plugin:fs|read_text_file")?.args).toEqual({
      path: A,
    });
  });

  it.each([
    ["nothing", null],
    ["an empty path", ""],
  ])("opens nothing when the host hands over %s at launch", async (_name, startupFile) => {
    host.startupFile = startupFile;
    mount();
    await act(settle);
    expect(opened()).toBeNull();
    expect(meaningful()).toEqual(["get_startup_file", "plugin:event|listen"]);
  });

  it("opens every document the host sends while mounted, and none after", async () => {
    const { unmount } = mount();
    await act(settle);
    await act(async () => {
      host.emit("file-opened", A);
      await settle();
    });
    expect(opened()).toBe(A);
    await act(async () => {
      host.emit("file-opened", B);
      await settle();
    });
    expect(opened()).toBe(B);
    unmount();
    expect(host.names()).toContain("plugin:event|unlisten");
    host.emit("file-opened", A);
    await settle();
    expect(opened()).toBe(B);
  });

  it("keeps one subscription and opens the launch document once when mounted twice", async () => {
    host.startupFile = A;
    mount({ strict: true });
    await act(settle);
    expect(opened()).toBe(A);
    expect(host.names().filter((n) => n === "plugin:fs|read_text_file")).toHaveLength(1);
    const listens = host.names().filter((n) => n === "plugin:event|listen").length;
    const unlistens = host.names().filter((n) => n === "plugin:event|unlisten").length;
    expect(listens - unlistens).toBe(1);
  });

  it.each([
    ["get_startup_file", ["get_startup_file"]],
    ["plugin:event|listen", ["get_startup_file", "plugin:event|listen"]],
  ])("logs a failure of %s and asks nothing more", async (command, names) => {
    host.rejections.set(command, "refused");
    mount();
    await act(settle);
    expect(quietConsole().error).toHaveBeenCalledWith(
      "❌ Error configuring file association:",
      "refused",
    );
    expect(meaningful()).toEqual(names);
  });

  it.each<[string, string, (store: RootStore) => void]>([
    ["a relative path", "b.vrl", () => undefined],
    ["a document while an item is edited", B, (s) => s.ui.setEditingItemId(id("a"))],
  ])("does not open %s", async (_name, path, arrange) => {
    host.startupFile = A;
    mount();
    await act(settle);
    arrange(store);
    await act(async () => {
      host.emit("file-opened", path);
      await settle();
    });
    expect(opened()).toBe(A);
    expect(host.names().filter((n) => n === "plugin:fs|read_text_file")).toHaveLength(1);
  });
});
