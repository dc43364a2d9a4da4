import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installTestHost, settle, type TestHost } from "../testing/testHost";
import { createRootStore } from "../app/RootStore";
import "../testing/testSupport";
import consentCases from "../../tests/shared/consent_cases.json";
import {
  MAX_RECENT_FILES,
  withRecentFile,
  type ConfigurationStore,
  type Preferences,
} from "./ConfigurationStore";

const DEFAULTS: Preferences = {
  lastPrinter: "",
  printBreadcrumb: true,
  printOption: "individual",
  recentFiles: [],
  userAcceptedErrorReporting: false,
  updateChannel: "stable",
};

let host: TestHost;
beforeEach(() => {
  host = installTestHost();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function fields(configuration: ConfigurationStore): Preferences {
  const { lastPrinter, printBreadcrumb, printOption, recentFiles } = configuration;
  const { userAcceptedErrorReporting, updateChannel } = configuration;
  return {
    lastPrinter,
    printBreadcrumb,
    printOption,
    recentFiles: recentFiles.slice(),
    userAcceptedErrorReporting,
    updateChannel,
  };
}

/** The preferences store of a new root store, once it has read configuration.json. */
async function loaded(stored: Record<string, unknown> = {}): Promise<ConfigurationStore> {
  for (const [key, value] of Object.entries(stored)) host.preferences.set(key, value);
  const { configuration } = createRootStore({ desktopRuntime: false });
  await settle();
  return configuration;
}

const writes = () => host.calls.filter((call) => call.name === "plugin:store|set");

describe("reading configuration.json", () => {
  it("opens it with automatic saving and reads the six keys", async () => {
    await loaded();
    expect(host.calls[0]).toEqual({
      name: "plugin:store|load",
      args: { path: "configuration.json", autoSave: true },
    });
    expect(host.calls.slice(1).map((call) => call.args.key)).toEqual(Object.keys(DEFAULTS));
  });

  it("gives every default on a first launch and writes nothing", async () => {
    const configuration = await loaded();
    expect(fields(configuration)).toEqual(DEFAULTS);
    expect(configuration.storeHandle).not.toBeNull();
    expect(writes()).toEqual([]);
  });

  it("takes each value stored inside its entry", async () => {
    const stored: Preferences = {
      lastPrinter: "Desk",
      printBreadcrumb: false,
      printOption: "folder_or_task_recursive",
      recentFiles: ["/a.vrl", "/b.vrl"],
      userAcceptedErrorReporting: true,
      updateChannel: "beta",
    };
    const entries = Object.fromEntries(
      Object.entries(stored).map(([key, value]) => [key, { value }]),
    );
    expect(fields(await loaded(entries))).toEqual(stored);
  });

  it.each<[string, keyof Preferences, unknown]>([
    ["a bare text", "lastPrinter", "HP"],
    ["a bare false", "printBreadcrumb", false],
    ["a bare list", "recentFiles", ["/a.vrl"]],
    ["an entry without value", "lastPrinter", { name: "HP" }],
    ["an entry whose value is null", "printBreadcrumb", { value: null }],
    ["null", "updateChannel", null],
    ["a number in a text field", "lastPrinter", { value: 5 }],
    ["the text false in a switch", "printBreadcrumb", { value: "false" }],
    ["an unknown print option", "printOption", { value: "sideways" }],
    ["an unknown update channel", "updateChannel", { value: "nightly" }],
    ["a text for the recent files", "recentFiles", { value: "/a.vrl" }],
    ["a recent list holding a number", "recentFiles", { value: ["/a.vrl", 3] }],
    ["an object for the recent files", "recentFiles", { value: { 0: "/a.vrl" } }],
    ["the text true for the consent", "userAcceptedErrorReporting", { value: "true" }],
  ])("reads %s as the default and leaves the file as it is", async (_name, key, entry) => {
    const configuration = await loaded({ [key]: entry });
    expect(configuration[key]).toEqual(DEFAULTS[key]);
    expect(host.preferences.get(key)).toEqual(entry);
    expect(writes()).toEqual([]);
  });

  // The consent shown is the consent the senders act on, by the table they are held to.
  it.each(consentCases.cases)("reads the consent stored as $name as $consent", async (row) => {
    const configuration = await loaded(
      "stored" in row ? { userAcceptedErrorReporting: row.stored } : {},
    );
    expect(configuration.userAcceptedErrorReporting).toBe(row.consent);
    expect(writes()).toEqual([]);
  });

  it.each([
    ["the file cannot be opened", "plugin:store|load", false],
    ["a key cannot be read", "plugin:store|get", true],
  ])("gives every default when %s", async (_name, command, writesLater) => {
    host.rejections.set(command, "store error");
    const configuration = await loaded({ lastPrinter: { value: "Desk" } });
    expect(fields(configuration)).toEqual(DEFAULTS);
    await configuration.updateLastPrinter("Shelf");
    expect(configuration.lastPrinter).toBe("Shelf");
    expect(writes().length).toBe(writesLater ? 1 : 0);
  });
});

describe("setting a preference", () => {
  it.each<[string, (c: ConfigurationStore) => Promise<void>, keyof Preferences, unknown]>([
    ["updateLastPrinter", (c) => c.updateLastPrinter("Desk"), "lastPrinter", "Desk"],
    ["updatePrintBreadcrumb", (c) => c.updatePrintBreadcrumb(false), "printBreadcrumb", false],
    [
      "updatePrintOption",
      (c) => c.updatePrintOption("folder_or_task"),
      "printOption",
      "folder_or_task",
    ],
    ["updateRecentFiles", (c) => c.updateRecentFiles(["/b.vrl"]), "recentFiles", ["/b.vrl"]],
    [
      "updateUserAcceptedErrorReporting",
      (c) => c.updateUserAcceptedErrorReporting(true),
      "userAcceptedErrorReporting",
      true,
    ],
    ["updateUpdateChannel", (c) => c.updateUpdateChannel("beta"), "updateChannel", "beta"],
    ["clearRecentFiles", (c) => c.clearRecentFiles(), "recentFiles", []],
  ])("%s sets the field at once and stores {value}", async (_name, set, key, value) => {
    const configuration = await loaded({ recentFiles: { value: ["/a.vrl"] } });
    const done = set(configuration);
    expect(configuration[key]).toEqual(value);
    await done;
    expect(host.preferences.get(key)).toEqual({ value });
    expect(fields(await loaded())[key]).toEqual(value);
  });

  it("keeps the new value when the write fails, and reports the failure to its caller", async () => {
    const configuration = await loaded();
    host.rejections.set("plugin:store|set", "disk full");
    await expect(configuration.updateLastPrinter("Desk")).rejects.toBe("disk full");
    expect(configuration.lastPrinter).toBe("Desk");
  });

  it("writes one key in the order of the calls", async () => {
    const configuration = await loaded();
    await Promise.all(["A", "B", "C"].map((name) => configuration.updateLastPrinter(name)));
    expect(writes().map((call) => (call.args.value as { value: string }).value)).toEqual([
      "A",
      "B",
      "C",
    ]);
    expect(host.preferences.get("lastPrinter")).toEqual({ value: "C" });
  });
});

describe("the recent files", () => {
  const paths = (count: number) => Array.from({ length: count }, (_, at) => `/docs/${at}.vrl`);

  it.each([
    ["into an empty list", [], "/a.vrl", ["/a.vrl"]],
    [
      "the third to the front",
      ["/a.vrl", "/b.vrl", "/c.vrl"],
      "/c.vrl",
      ["/c.vrl", "/a.vrl", "/b.vrl"],
    ],
    ["the first where it is", ["/a.vrl", "/b.vrl"], "/a.vrl", ["/a.vrl", "/b.vrl"]],
    ["an eleventh, dropping the oldest", paths(10), "/new.vrl", ["/new.vrl", ...paths(9)]],
    ["a path differing in case as another", ["/a.vrl"], "/A.vrl", ["/A.vrl", "/a.vrl"]],
  ])("adds %s", async (_name, before, path, after) => {
    expect(withRecentFile(before, path)).toEqual(after);
    const configuration = await loaded({ recentFiles: { value: before } });
    await configuration.addRecentFile(path);
    expect(configuration.recentFiles).toEqual(after);
    expect(host.preferences.get("recentFiles")).toEqual({ value: after });
    expect(after.length).toBeLessThanOrEqual(MAX_RECENT_FILES);
  });

  it("clearing leaves the key present with an empty list", async () => {
    const configuration = await loaded({ recentFiles: { value: ["/a.vrl"] } });
    await configuration.clearRecentFiles();
    expect(configuration.recentFiles).toEqual([]);
    expect(host.preferences.get("recentFiles")).toEqual({ value: [] });
  });
});

describe("a change made while the file is still loading", () => {
  async function whileLoading(stored: Record<string, unknown>) {
    for (const [key, value] of Object.entries(stored)) host.preferences.set(key, value);
    host.hold("plugin:store|get");
    const { configuration } = createRootStore({ desktopRuntime: false });
    await settle();
    const finish = async () => {
      for (let at = 0; at < Object.keys(DEFAULTS).length; at++) {
        await host.answer("plugin:store|get", at);
      }
    };
    return { configuration, finish };
  }

  it("adds a recent file to the stored list instead of replacing it", async () => {
    const { configuration, finish } = await whileLoading({
      recentFiles: { value: ["/a.vrl", "/b.vrl"] },
    });
    const done = configuration.addRecentFile("/b.vrl");
    expect(configuration.recentFiles).toEqual(["/b.vrl"]);
    await finish();
    await done;
    expect(configuration.recentFiles).toEqual(["/b.vrl", "/a.vrl"]);
    expect(host.preferences.get("recentFiles")).toEqual({ value: ["/b.vrl", "/a.vrl"] });
  });

  it("keeps a value set before the stored one arrives", async () => {
    const { configuration, finish } = await whileLoading({
      lastPrinter: { value: "Desk" },
      printOption: { value: "folder_or_task" },
    });
    const done = configuration.updateLastPrinter("Shelf");
    await finish();
    await done;
    expect(configuration.lastPrinter).toBe("Shelf");
    expect(configuration.printOption).toBe("folder_or_task");
    expect(host.preferences.get("lastPrinter")).toEqual({ value: "Shelf" });
  });
});
