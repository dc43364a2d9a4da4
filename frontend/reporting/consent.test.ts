import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Store } from "../bridge/store";
import consentCases from "../../tests/shared/consent_cases.json";
import { consentFetch, consentGate, hasUserAcceptedErrorReporting } from "./consent";

type Call = [string, Record<string, unknown>];

interface NativeStore {
  autoSave: boolean;
  data: Record<string, unknown>;
  /** What the file on disk holds. */
  file: Record<string, unknown>;
}

/**
 * The host's store commands as the page sees them: a store already open under a name is handed
 * back with the options of its first load, and a store saving automatically writes its file on
 * each change.
 */
function installHost(
  preferences: Record<string, unknown>,
  rejections: Record<string, string> = {},
) {
  const calls: Call[] = [];
  const byPath = new Map<string, number>();
  const resources = new Map<number, NativeStore>();
  let nextRid = 7;
  const open = (rid: unknown) => {
    const store = resources.get(rid as number);
    if (!store) throw "resource id is invalid";
    return store;
  };
  const answers: Record<string, (a: Record<string, unknown>) => unknown> = {
    "plugin:store|load": (a) => {
      const path = a.path as string;
      if (!byPath.has(path)) {
        const rid = nextRid++;
        byPath.set(path, rid);
        resources.set(rid, {
          autoSave: a.autoSave !== false,
          data: { ...preferences },
          file: { ...preferences },
        });
      }
      return byPath.get(path);
    },
    "plugin:store|get": (a) => {
      const { data } = open(a.rid);
      const key = a.key as string;
      return key in data ? [data[key], true] : [null, false];
    },
    "plugin:store|set": (a) => {
      const store = open(a.rid);
      store.data[a.key as string] = a.value;
      if (store.autoSave) store.file = { ...store.data };
      return null;
    },
    "plugin:resources|close": (a) => {
      resources.delete(a.rid as number);
      return null;
    },
  };
  vi.stubGlobal("window", {
    vintrel: {
      platform: "linux",
      desktop: true,
      invoke: (name: string, args: Record<string, unknown>) => {
        calls.push([name, args]);
        if (name in rejections) return Promise.reject(rejections[name]);
        const answer = answers[name];
        if (!answer) return Promise.reject(`Command ${name} not found`);
        try {
          return Promise.resolve(answer(args));
        } catch (error) {
          return Promise.reject(error);
        }
      },
      addListener: () => 0,
      removeListener: () => undefined,
    },
  });
  return { calls, file: () => resources.get(byPath.get("configuration.json")!)!.file };
}

const CHECK_CALLS: Call[] = [
  ["plugin:store|load", { path: "configuration.json", autoSave: false }],
  ["plugin:store|get", { rid: 7, key: "userAcceptedErrorReporting" }],
];

let log: ReturnType<typeof vi.spyOn>;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  log = vi.spyOn(console, "log").mockImplementation(() => undefined);
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("the consent check", () => {
  // The same table holds the preferences and the native filter to the same reading.
  it.each(consentCases.cases)("reads $name as consent: $consent", async (row) => {
    const preferences: Record<string, unknown> = { lastPrinter: { value: "Desk" } };
    if ("stored" in row) preferences.userAcceptedErrorReporting = row.stored;
    const { calls } = installHost(preferences);
    await expect(hasUserAcceptedErrorReporting()).resolves.toBe(row.consent);
    expect(calls).toEqual(CHECK_CALLS);
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    ["the load", "plugin:store|load"],
    ["the read", "plugin:store|get"],
  ])("warns and answers no consent when %s fails", async (_, command) => {
    installHost({ userAcceptedErrorReporting: { value: true } }, { [command]: "store is busy" });
    await expect(hasUserAcceptedErrorReporting()).resolves.toBe(false);
    expect(warn.mock.calls).toEqual([
      ["SENTRY Frontend - Error during store access:", "store is busy"],
    ]);
  });

  it("answers no consent outside the desktop host", async () => {
    await expect(hasUserAcceptedErrorReporting()).resolves.toBe(false);
    expect(warn).toHaveBeenCalledOnce();
  });

  it("reads the preference afresh each time, so a change applies to the next check", async () => {
    const { calls } = installHost({ userAcceptedErrorReporting: { value: false } });
    await expect(hasUserAcceptedErrorReporting()).resolves.toBe(false);
    const preferences = await Store.load("configuration.json");
    await preferences.set("userAcceptedErrorReporting", { value: true });
    await expect(hasUserAcceptedErrorReporting()).resolves.toBe(true);
    expect(calls.filter(([name]) => name === "plugin:store|load")).toHaveLength(3);
  });

  it("leaves the preferences saving by themselves after a check", async () => {
    const { calls, file } = installHost({});
    const preferences = await Store.load("configuration.json");
    await hasUserAcceptedErrorReporting();
    await preferences.set("lastPrinter", { value: "Desk" });
    await hasUserAcceptedErrorReporting();
    await preferences.set("printBreadcrumb", { value: false });
    expect(calls).toEqual([
      ["plugin:store|load", { path: "configuration.json", autoSave: undefined }],
      ...CHECK_CALLS,
      ["plugin:store|set", { rid: 7, key: "lastPrinter", value: { value: "Desk" } }],
      ...CHECK_CALLS,
      ["plugin:store|set", { rid: 7, key: "printBreadcrumb", value: { value: false } }],
    ]);
    expect(file()).toEqual({ lastPrinter: { value: "Desk" }, printBreadcrumb: { value: false } });
  });
});

describe("the before-send gate", () => {
  const event = { event_id: "0123456789abcdef0123456789abcdef", message: "boom" };
  const CHECKING =
    "🔍 SENTRY Frontend - Vérification des préférences utilisateur pour envoi d'événement";

  it("sends the event itself, unchanged, with consent", async () => {
    installHost({ userAcceptedErrorReporting: { value: true } });
    const copy = structuredClone(event);
    await expect(consentGate(event)).resolves.toBe(event);
    expect(event).toEqual(copy);
    expect(log.mock.calls).toEqual([
      [CHECKING],
      ["✅ SENTRY Frontend - Utilisateur a consenti : envoi de l'événement"],
    ]);
  });

  it.each([
    ["consent withheld", {}, {}],
    ["the store failing", { userAcceptedErrorReporting: true }, { "plugin:store|get": "gone" }],
  ])("drops the event with %s", async (_, preferences, rejections) => {
    installHost(preferences, rejections);
    await expect(consentGate(event)).resolves.toBeNull();
    expect(log.mock.calls).toEqual([
      [CHECKING],
      ["🔒 SENTRY Frontend - Utilisateur n'a pas consenti : événement ignoré"],
    ]);
  });

  it("checks each of two close events with its own load and read", async () => {
    const { calls } = installHost({ userAcceptedErrorReporting: { value: true } });
    const other = { ...event, message: "bang" };
    await expect(Promise.all([consentGate(event), consentGate(other)])).resolves.toEqual([
      event,
      other,
    ]);
    expect(calls.map(([name]) => name)).toEqual([
      "plugin:store|load",
      "plugin:store|load",
      "plugin:store|get",
      "plugin:store|get",
    ]);
  });
});

describe("the transport's fetch", () => {
  const request = ["http://127.0.0.1:9/api/1/envelope/", { method: "POST", body: "{}" }] as const;

  it.each([
    ["sends with consent", { userAcceptedErrorReporting: true }, {}, true],
    ["holds back without consent", { userAcceptedErrorReporting: { value: false } }, {}, false],
    [
      "holds back when the store fails",
      { userAcceptedErrorReporting: true },
      { "plugin:store|get": "gone" },
      false,
    ],
  ])("%s, reading the preference for the request itself", async (_, stored, failing, sent) => {
    const { calls } = installHost(stored, failing);
    const send = vi.fn(async () => new Response(null, { status: 200 }));
    const answer = await consentFetch(send)(...request);
    expect(answer.status).toBe(200);
    expect(send.mock.calls).toEqual(sent ? [request] : []);
    expect(calls.map(([name]) => name)[0]).toBe("plugin:store|load");
    expect(log).not.toHaveBeenCalled();
  });
});
