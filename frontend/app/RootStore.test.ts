import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { describe, expect, it, vi } from "vitest";
import { rootStore } from "./startup";
import { createRootStore } from "./RootStore";
import { StoreProvider, useStore } from "../model/StoreContext";

vi.mock("../bridge", () => ({
  invoke: vi.fn(async () => null),
  isDesktopRuntime: () => true,
  platform: () => "linux",
}));

describe("RootStore", () => {
  it("builds its seven stores in order, each knowing the root", () => {
    const store = createRootStore();
    const stores = [
      "pool",
      "columns",
      "ui",
      "commands",
      "transactions",
      "file",
      "configuration",
    ] as const;
    expect(Object.keys(store)).toEqual(["desktopRuntime", ...stores]);
    for (const name of stores) expect(store[name].store).toBe(store);
    expect(store.desktopRuntime).toBe(true);
    expect(createRootStore({ desktopRuntime: false }).desktopRuntime).toBe(false);
  });

  it("starts with the preference defaults", () => {
    const { configuration } = createRootStore();
    expect({ ...configuration, store: undefined }).toEqual({
      store: undefined,
      lastPrinter: "",
      printBreadcrumb: true,
      printOption: "individual",
      recentFiles: [],
      userAcceptedErrorReporting: false,
      updateChannel: "stable",
    });
  });

  it("is reached by useStore only where a provider gives it", () => {
    let seen: unknown;
    function Probe() {
      seen = useStore();
      return null;
    }
    expect(() => renderToString(createElement(Probe))).toThrow("useStore needs a StoreProvider");
    renderToString(
      createElement(StoreProvider, { store: rootStore, children: createElement(Probe) }),
    );
    expect(seen).toBe(rootStore);
  });
});
