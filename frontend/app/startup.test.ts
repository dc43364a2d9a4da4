// @vitest-environment jsdom
import { autorun, computed, observable } from "mobx";
import { beforeAll, describe, expect, it, vi } from "vitest";

// Each step of the start-up notes itself here when it runs.
const steps = vi.hoisted(() => [] as string[]);

vi.mock("../bridge", () => ({
  invoke: vi.fn(async () => null),
  listen: vi.fn(async () => () => undefined),
  isDesktopRuntime: () => true,
  platform: () => "linux",
}));
vi.mock("../model/schema", async (original) => {
  const schema = await original<typeof import("../model/schema")>();
  return {
    ...schema,
    registerFormats: () => {
      steps.push("formats");
      schema.registerFormats();
    },
  };
});
vi.mock("mobx", async (original) => {
  const mobx = await original<typeof import("mobx")>();
  return {
    ...mobx,
    configure: (options: Parameters<typeof mobx.configure>[0]) => {
      steps.push("state rules");
      mobx.configure(options);
    },
  };
});
vi.mock("../reporting/initFrontendErrorReporting", () => ({
  initFrontendErrorReporting: () => steps.push("error reporting"),
}));
vi.mock("../commands/shortcuts/PressedKeyTracker", async (original) => {
  const module = await original<typeof import("../commands/shortcuts/PressedKeyTracker")>();
  steps.push("key tracker");
  return module;
});
vi.mock("./RootStore", async (original) => {
  const module = await original<typeof import("./RootStore")>();
  return {
    ...module,
    createRootStore: (...args: Parameters<typeof module.createRootStore>) => {
      steps.push("store");
      return module.createRootStore(...args);
    },
  };
});
vi.mock("react-dom/client", () => ({
  createRoot: () => ({ render: () => steps.push("render") }),
}));

// The entry pulls in the whole interface, which takes a while to transform on a loaded machine.
beforeAll(async () => {
  document.body.innerHTML = '<div id="root"></div>';
  await import("./main");
}, 120_000);

describe("the front end's start-up", () => {
  it("runs each step once, in order, when the page's script loads", () => {
    expect(steps).toEqual([
      "formats",
      "state rules",
      "error reporting",
      "key tracker",
      "store",
      "render",
    ]);
  });

  // Each rule, broken once: the first four are reported by the state library's development checks,
  // the fifth lets the error reach the code that set off the computation.
  const warned = (fn: () => void) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    try {
      fn();
      return warn.mock.calls.map((call) => String(call[0])).join("\n");
    } finally {
      warn.mockRestore();
    }
  };
  it.each([
    [
      "state changes only inside actions, observed or not",
      () => {
        observable.box(1).set(2);
      },
      /strict-mode is enabled/,
    ],
    [
      "a derived value is read only by observers",
      () => {
        const base = observable.box(1);
        computed(() => base.get() + 1).get();
      },
      /being read outside a reactive context/,
    ],
    [
      "every observer observes something",
      () => autorun(() => undefined)(),
      /without reading any observable value/,
    ],
    [
      "observable state is read only by observers and actions",
      () => {
        observable.box(1).get();
      },
      /being read outside a reactive context/,
    ],
  ])("holds the rule that %s", (_rule, breakIt, report) => {
    expect(warned(breakIt)).toMatch(report);
  });

  it("lets an error in an observer reach the code that set it off", () => {
    const failing = computed(() => {
      throw new Error("derived value failed");
    });
    expect(() => autorun(() => failing.get())).toThrow("derived value failed");
  });
});
