import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, isDesktopRuntime, listen, platform } from "./index";
import { clipboard, dialog, fs } from "./plugins";
import { Store } from "./store";

type Call = [string, Record<string, unknown>];

function installBridge(answer: (name: string, args: Record<string, unknown>) => unknown) {
  const calls: Call[] = [];
  const listeners = new Map<number, { event: string; handler: (p: unknown) => void }>();
  let next = 1;
  const bridge = {
    platform: "linux",
    desktop: true,
    invoke: (name: string, args: Record<string, unknown>) => {
      calls.push([name, args]);
      try {
        return Promise.resolve(answer(name, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    addListener: (event: string, handler: (p: unknown) => void) => {
      listeners.set(next, { event, handler });
      return next++;
    },
    removeListener: (id: number) => listeners.delete(id),
    emit: (event: string, payload: unknown) =>
      [...listeners.values()].filter((l) => l.event === event).forEach((l) => l.handler(payload)),
  };
  vi.stubGlobal("window", { vintrel: bridge });
  return { calls, bridge };
}

describe("the page's bridge", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("tells whether it runs in the desktop host", () => {
    expect(isDesktopRuntime()).toBe(false);
    expect(platform()).toBe("");
    installBridge(() => null);
    expect(isDesktopRuntime()).toBe(true);
    expect(platform()).toBe("linux");
  });

  it("rejects with the native text itself", async () => {
    installBridge(() => {
      throw "Command nope not found";
    });
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("subscribes, delivers payloads and ends the subscription", async () => {
    const { calls, bridge } = installBridge(() => null);
    const seen: unknown[] = [];
    const unlisten = await listen<string>("file-opened", (e) => seen.push(e.payload));
    bridge.emit("file-opened", "/docs/a.vrl");
    unlisten();
    bridge.emit("file-opened", "/docs/b.vrl");
    expect(seen).toEqual(["/docs/a.vrl"]);
    expect(calls).toEqual([
      ["plugin:event|listen", { event: "file-opened", handler: 1 }],
      ["plugin:event|unlisten", { event: "file-opened", eventId: 1 }],
    ]);
  });
});

describe("the module calls", () => {
  let calls: Call[];
  beforeEach(() => {
    ({ calls } = installBridge((name) => {
      if (name === "plugin:store|load") return 3;
      if (name === "plugin:store|get") return [null, false];
      return null;
    }));
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [
      () => dialog.open({ multiple: false }),
      "plugin:dialog|open",
      { options: { multiple: false } },
    ],
    [
      () => dialog.save({ defaultPath: "/d" }),
      "plugin:dialog|save",
      { options: { defaultPath: "/d" } },
    ],
    [() => fs.readTextFile("/d/a.vrl"), "plugin:fs|read_text_file", { path: "/d/a.vrl" }],
    [() => fs.writeTextFile("/d/a", "x"), "plugin:fs|write_text_file", { path: "/d/a", data: "x" }],
    [() => fs.rename("/a", "/b"), "plugin:fs|rename", { oldPath: "/a", newPath: "/b" }],
    [() => clipboard.writeText("t"), "plugin:clipboard-manager|write_text", { text: "t" }],
  ])("%#: sends %s with its argument names", async (call, name, args) => {
    await call();
    expect(calls).toEqual([[name, args]]);
  });

  it("addresses a store by the id its load returned", async () => {
    const store = await Store.load("configuration.json", { autoSave: false });
    expect(await store.get("lastPrinter")).toBeUndefined();
    await store.set("lastPrinter", { value: "Desk" });
    expect(calls).toEqual([
      ["plugin:store|load", { path: "configuration.json", autoSave: false }],
      ["plugin:store|get", { rid: 3, key: "lastPrinter" }],
      ["plugin:store|set", { rid: 3, key: "lastPrinter", value: { value: "Desk" } }],
    ]);
  });
});
