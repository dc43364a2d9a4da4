// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateInfo } from "./types";

// The native side as the page sees it through `window.vintrel`: answers by command name (a list
// answers call by call, its last entry repeating) and the event listeners the page registered.
type Answer = (args: Record<string, unknown>) => unknown;

interface Host {
  platform?: string;
  /** The target the host names its releases by; absent when it gives none. */
  updateTarget?: string;
}

function fakeNative(
  answers: Record<string, Answer | Answer[]>,
  host: Host = { platform: "linux", updateTarget: "linux-x86_64" },
) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const counts = new Map<string, number>();
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const defaults: Record<string, Answer> = {
    "plugin:event|listen": (args) => args.handler,
    "plugin:event|unlisten": () => null,
    "plugin:process|restart": () => null,
  };
  window.vintrel = {
    platform: host.platform ?? "linux",
    updateTarget: host.updateTarget,
    desktop: true,
    invoke(name, args) {
      calls.push({ name, args });
      const n = counts.get(name) ?? 0;
      counts.set(name, n + 1);
      const given = answers[name];
      const answer = Array.isArray(given) ? given[Math.min(n, given.length - 1)] : given;
      try {
        return Promise.resolve((answer ?? defaults[name])(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    addListener(event, handler) {
      listeners.set(nextId, { event, handler });
      return nextId++;
    },
    removeListener(id) {
      listeners.delete(id);
    },
  };
  return {
    names: () => calls.map((c) => c.name),
    args: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
    handlers: () => [...listeners.values()].filter((l) => l.event === "update-download-event"),
    emit: (payload: unknown) =>
      act(() => {
        for (const l of [...listeners.values()])
          if (l.event === "update-download-event") l.handler(payload);
      }),
  };
}

function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const found = (version: string): UpdateInfo => ({
  version,
  date: "2025-07-01 9:05:30.25 +02:00:00",
  body: "Notes",
  available: true,
});
const upToDate: UpdateInfo = { version: "", date: null, body: null, available: false };
const DESCRIPTION = (v: string) =>
  `Version ${v} is available. Update now to get the latest features and improvements.`;

// Every console line, as [level, ...arguments]; the toast list's own line is kept apart.
let lines: unknown[][] = [];
const isListLine = (l: unknown[]) => String(l[1]).startsWith("Toast list updated:");
const notifierLines = () => lines.filter((l) => !isListLine(l));
const listLines = () => lines.filter(isListLine).map((l) => l[1]);

// Without test globals the testing library does not announce itself to React.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => {
  lines = [];
  for (const level of ["log", "error", "warn"] as const)
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      lines.push([level, ...args]);
    });
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.vintrel;
});

/** Lets the pending promise chains and the timers due in `ms` run. */
const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

// Each page load starts with a fresh module, so the once-per-load flag starts false.
async function loadPage() {
  vi.resetModules();
  const { UpdateNotifier } = await import("./UpdateNotifier");
  const { ToastProvider, ToastStore } = await import("../shared/toasts");
  const store = new ToastStore();
  const inProvider = (children: ReactNode, s = store) => (
    <ToastProvider store={s}>{children}</ToastProvider>
  );
  return { UpdateNotifier, ToastProvider, ToastStore, store, inProvider };
}

async function mountWithUpdate(native: ReturnType<typeof fakeNative>) {
  const page = await loadPage();
  render(page.inProvider(<page.UpdateNotifier />));
  await settle();
  expect(native.names()).toEqual(["check_for_update"]);
  return page;
}

function actionButton() {
  return screen.getByRole("button", {
    name: /^(Install & Restart|Downloading update|Installing update|Restarting\.\.\.)$/,
  }) as HTMLButtonElement;
}

/** What the update toast shows of the install. */
function installView() {
  const button = actionButton();
  return {
    row:
      screen.queryByText(/^(Downloading update\.\.\.|Installing update\.\.\.|Update completed!)$/)
        ?.textContent ?? null,
    check: screen.queryByText("✓") !== null,
    spinner: screen.queryByRole("progressbar") !== null,
    restarting: screen.queryByText("Restarting application...") !== null,
    button: button.textContent,
    enabled: !button.disabled,
  };
}

const IDLE: ReturnType<typeof installView> = {
  row: null,
  check: false,
  spinner: false,
  restarting: false,
  button: "Install & Restart",
  enabled: true,
};
const DOWNLOADING = { ...IDLE, row: "Downloading update...", spinner: true };
const BUSY = { ...DOWNLOADING, button: "Downloading update", enabled: false };

describe("the update check", () => {
  it.each<[string, Host, Record<string, unknown>]>([
    [
      "an x86_64 host",
      { platform: "linux", updateTarget: "linux-x86_64" },
      { target: "linux-x86_64" },
    ],
    [
      "an aarch64 host",
      { platform: "linux", updateTarget: "linux-aarch64" },
      { target: "linux-aarch64" },
    ],
    // The host's target decides, whatever the platform's name.
    [
      "a host naming another platform",
      { platform: "macos", updateTarget: "linux-aarch64" },
      { target: "linux-aarch64" },
    ],
    // Without one the host's updater takes its own default.
    ["a host giving no target", { platform: "linux" }, {}],
  ])("asks %s for the target the host gave", async (_, host, args) => {
    const native = fakeNative({ check_for_update: () => upToDate }, host);
    await mountWithUpdate(native);
    expect(native.args("check_for_update")).toEqual([args]);
  });

  it.each<[string, Answer]>([
    ["finds nothing", () => upToDate],
    ["finds an update", () => found("0.2.0")],
    [
      "fails",
      () => {
        throw "Error checking for updates: offline";
      },
    ],
  ])("runs once per page load when it %s, however often the notice mounts", async (_, answer) => {
    const native = fakeNative({ check_for_update: answer });
    const page = await loadPage();
    // Two at once: the second must see the flag before the first check has answered.
    const first = render(
      page.inProvider(
        <>
          <page.UpdateNotifier />
          <page.UpdateNotifier />
        </>,
      ),
    );
    await settle(60_000);
    first.unmount();
    render(page.inProvider(<page.UpdateNotifier />));
    await settle(60_000);
    expect(native.names()).toEqual(["check_for_update"]);
    expect(
      notifierLines().filter((l) => l[1] === "Update check already performed globally, skipping"),
    ).toHaveLength(2);
    expect(page.store.list().length).toBeLessThanOrEqual(1);
  });

  it("runs again on the next page load", async () => {
    const native = fakeNative({ check_for_update: () => upToDate });
    await mountWithUpdate(native);
    cleanup();
    const next = await loadPage();
    render(next.inProvider(<next.UpdateNotifier />));
    await settle();
    expect(native.names()).toEqual(["check_for_update", "check_for_update"]);
  });

  it("reports an up-to-date answer on the console and shows nothing", async () => {
    const native = fakeNative({ check_for_update: () => upToDate });
    const page = await mountWithUpdate(native);
    expect(notifierLines()).toEqual([
      ["log", "Starting update check"],
      ["log", "Calling check_for_update with target:", "linux-x86_64"],
      ["log", "Update check result:", upToDate],
      ["log", "No update available - application is up to date"],
    ]);
    expect(page.store.list()).toEqual([]);
    expect(screen.queryByRole("listitem")).toBeNull();
  });

  it("offers the version found, unchanged, in a toast that does not time out", async () => {
    const version = "2.0.0-beta.1+build.7";
    const native = fakeNative({ check_for_update: () => found(version) });
    const page = await mountWithUpdate(native);
    expect(notifierLines()).toEqual([
      ["log", "Starting update check"],
      ["log", "Calling check_for_update with target:", "linux-x86_64"],
      ["log", "Update check result:", found(version)],
      ["log", `Update available: version ${version}`],
    ]);
    expect(page.store.list()).toEqual([
      expect.objectContaining({
        title: "Update Available",
        description: DESCRIPTION(version),
        kind: "info",
        timeout: 0,
        actionLabel: "Install & Restart",
      }),
    ]);
    await settle(60_000);
    expect(screen.getByText("Update Available")).toBeTruthy();
    expect(screen.getByText(DESCRIPTION(version))).toBeTruthy();
    expect(installView()).toEqual(IDLE);
  });

  it.each<[string, unknown, unknown[][]]>([
    [
      "a native error text",
      "Error checking for updates: certificate verify failed",
      [
        [
          "error",
          "Failed to check for updates:",
          "Error checking for updates: certificate verify failed",
        ],
      ],
    ],
    [
      "an exception",
      new TypeError("boom"),
      [
        ["error", "Failed to check for updates:", expect.any(TypeError)],
        ["error", "Error stack:", expect.stringContaining("boom")],
      ],
    ],
  ])("writes a failure with %s to the console only", async (_, error, failureLines) => {
    const native = fakeNative({
      check_for_update: () => {
        throw error;
      },
    });
    const page = await mountWithUpdate(native);
    expect(notifierLines()).toEqual([
      ["log", "Starting update check"],
      ["log", "Calling check_for_update with target:", "linux-x86_64"],
      ...failureLines,
    ]);
    expect(page.store.list()).toEqual([]);
  });

  it("treats a malformed answer as a failed check", async () => {
    fakeNative({ check_for_update: () => null });
    const page = await loadPage();
    render(page.inProvider(<page.UpdateNotifier />));
    await settle();
    expect(notifierLines().at(-2)).toEqual([
      "error",
      "Failed to check for updates:",
      expect.any(TypeError),
    ]);
    expect(page.store.list()).toEqual([]);
  });

  it("adds its toast to the provider current when the answer comes", async () => {
    const answer = deferred<UpdateInfo>();
    fakeNative({ check_for_update: () => answer.promise });
    const page = await loadPage();
    const view = render(page.inProvider(<page.UpdateNotifier />));
    const replaced = new page.ToastStore();
    view.rerender(page.inProvider(<page.UpdateNotifier />, replaced));
    answer.resolve(found("0.2.0"));
    await settle();
    expect(page.store.list()).toEqual([]);
    expect(replaced.list().map((t) => t.title)).toEqual(["Update Available"]);
  });
});

describe("the install", () => {
  it("follows the phases, ends the subscription, and restarts 1000 ms after success", async () => {
    const install = deferred();
    const native = fakeNative({
      check_for_update: () => found("0.2.0"),
      download_and_install_update: () => install.promise,
    });
    await mountWithUpdate(native);
    lines = [];

    const steps: [string, () => unknown, typeof IDLE][] = [
      ["click", () => fireEvent.click(actionButton()), BUSY],
      ["Started", () => native.emit({ event: "Started", data: { content_length: null } }), BUSY],
      ["Progress", () => native.emit({ event: "Progress", data: { chunk_length: 16384 } }), BUSY],
      ["other", () => native.emit({ event: "Paused" }), BUSY],
      [
        "Finished",
        () => native.emit({ event: "Finished" }),
        { ...BUSY, row: "Installing update...", button: "Installing update" },
      ],
      [
        "resolved",
        () => install.resolve(null),
        {
          row: "Update completed!",
          check: true,
          spinner: false,
          restarting: true,
          button: "Restarting...",
          enabled: false,
        },
      ],
    ];
    for (const [step, run, expected] of steps) {
      await act(async () => {
        await run();
      });
      await settle();
      expect({ step, ...installView() }).toEqual({ step, ...expected });
    }
    expect(native.handlers()).toEqual([]);
    expect(native.names().slice(1)).toEqual([
      "plugin:event|listen",
      "download_and_install_update",
      "plugin:event|unlisten",
    ]);

    await settle(999);
    expect(native.names()).not.toContain("plugin:process|restart");
    await settle(1);
    expect(native.names().at(-1)).toBe("plugin:process|restart");

    expect(notifierLines()).toEqual([
      ["log", "Starting real update process for version 0.2.0"],
      ["log", "Starting download and installation of the update"],
      ["log", "Calling download_and_install_update"],
      ["log", "Received download event:", { event: "Started", data: { content_length: null } }],
      ["log", "Download started - Content length:", null],
      ["log", "Received download event:", { event: "Progress", data: { chunk_length: 16384 } }],
      ["log", "Download progress:", 16384, "bytes"],
      ["log", "Received download event:", { event: "Paused" }],
      ["log", "Received download event:", { event: "Finished" }],
      ["log", "Download completed, switching to installation phase"],
      ["log", "Download and installation completed successfully"],
      ["log", "Attempting to relaunch application..."],
      ["log", "Application relaunch initiated"],
    ]);
    expect(listLines()).toEqual([
      "Toast list updated: 1 toasts, installing: true, phase: downloading",
      "Toast list updated: 1 toasts, installing: true, phase: installing",
      "Toast list updated: 1 toasts, installing: true, phase: completed",
    ]);
  });

  it("keeps installing and restarts when the toast is closed meanwhile", async () => {
    const install = deferred();
    const native = fakeNative({
      check_for_update: () => found("0.2.0"),
      download_and_install_update: () => install.promise,
    });
    const page = await mountWithUpdate(native);
    fireEvent.click(actionButton());
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(page.store.list()).toEqual([]);
    install.resolve(null);
    await settle(1000);
    expect(native.names().at(-1)).toBe("plugin:process|restart");
  });

  it("restarts only once the page has saved what it holds", async () => {
    const install = deferred();
    const native = fakeNative({
      check_for_update: () => found("0.2.0"),
      download_and_install_update: () => install.promise,
    });
    await mountWithUpdate(native);
    const saved = deferred();
    const holdClose = (event: Event) =>
      (event as CustomEvent<{ waitUntil(work: Promise<unknown>): void }>).detail.waitUntil(
        saved.promise,
      );
    window.addEventListener("vintrel:close-requested", holdClose);
    try {
      fireEvent.click(actionButton());
      install.resolve(null);
      await settle(1000);
      expect(native.names()).not.toContain("plugin:process|restart");
      saved.resolve(null);
      await settle();
      expect(native.names().at(-1)).toBe("plugin:process|restart");
    } finally {
      window.removeEventListener("vintrel:close-requested", holdClose);
    }
  });

  it("does not restart when the user keeps the window with changes that could not be saved", async () => {
    const native = fakeNative({
      check_for_update: () => found("0.2.0"),
      download_and_install_update: () => null,
    });
    await mountWithUpdate(native);
    const keep = (event: Event) =>
      (event as CustomEvent<{ waitUntil(work: Promise<unknown>): void }>).detail.waitUntil(
        Promise.resolve({ outcome: "kept" }),
      );
    window.addEventListener("vintrel:close-requested", keep);
    try {
      fireEvent.click(actionButton());
      await settle(1000);
      expect(native.names()).toContain("download_and_install_update");
      expect(native.names()).not.toContain("plugin:process|restart");
    } finally {
      window.removeEventListener("vintrel:close-requested", keep);
    }
  });

  const textFailure = "Installation error: signature verification failed";
  const exception = new RangeError("socket closed");
  const exceptionLines = [
    ["error", "Update error stack:", exception.stack],
    ["error", "Update error name:", "RangeError"],
    ["error", "Update error message:", "socket closed"],
  ];
  const recheckLines = (answer: UpdateInfo) => [
    ["log", "Checking for updates again before offering a retry"],
    ["log", "Calling check_for_update with target:", "linux-x86_64"],
    ["log", "Update check result:", answer],
  ];
  const fail = (error: unknown) => () => {
    throw error;
  };

  it.each<{
    name: string;
    listen?: Answer;
    install?: Answer;
    recheck: Answer;
    calls: string[];
    failure: unknown[][];
  }>([
    {
      name: "the command rejects with a text",
      install: fail(textFailure),
      recheck: () => found("0.2.0"),
      calls: ["plugin:event|listen", "download_and_install_update", "plugin:event|unlisten"],
      failure: [
        ["log", "Calling download_and_install_update"],
        ["error", "Failed to install update:", textFailure],
        ...recheckLines(found("0.2.0")),
      ],
    },
    {
      name: "the command rejects with an exception",
      install: fail(exception),
      recheck: () => found("0.2.0"),
      calls: ["plugin:event|listen", "download_and_install_update", "plugin:event|unlisten"],
      failure: [
        ["log", "Calling download_and_install_update"],
        ["error", "Failed to install update:", exception],
        ...exceptionLines,
        ...recheckLines(found("0.2.0")),
      ],
    },
    {
      name: "the subscription is refused",
      listen: fail("plugin:event|listen not allowed by ACL"),
      recheck: () => found("0.2.0"),
      calls: ["plugin:event|listen"],
      failure: [
        ["error", "Failed to install update:", "plugin:event|listen not allowed by ACL"],
        ...recheckLines(found("0.2.0")),
      ],
    },
    {
      name: "the fresh check finds nothing",
      install: fail(textFailure),
      recheck: () => upToDate,
      calls: ["plugin:event|listen", "download_and_install_update", "plugin:event|unlisten"],
      failure: [
        ["log", "Calling download_and_install_update"],
        ["error", "Failed to install update:", textFailure],
        ...recheckLines(upToDate),
        ["log", "No update available - application is up to date"],
      ],
    },
    {
      name: "the fresh check fails too",
      install: fail(textFailure),
      recheck: fail("Error checking for updates: offline"),
      calls: ["plugin:event|listen", "download_and_install_update", "plugin:event|unlisten"],
      failure: [
        ["log", "Calling download_and_install_update"],
        ["error", "Failed to install update:", textFailure],
        ["log", "Checking for updates again before offering a retry"],
        ["log", "Calling check_for_update with target:", "linux-x86_64"],
        ["error", "Failed to check for updates:", "Error checking for updates: offline"],
      ],
    },
  ])("when $name: checks again, then offers the retry", async (c) => {
    const native = fakeNative({
      check_for_update: [() => found("0.2.0"), c.recheck],
      ...(c.listen && { "plugin:event|listen": c.listen }),
      ...(c.install && { download_and_install_update: c.install }),
    });
    await mountWithUpdate(native);
    lines = [];
    fireEvent.click(actionButton());
    await settle(5000);
    expect(native.names()).toEqual(["check_for_update", ...c.calls, "check_for_update"]);
    expect(native.handlers()).toEqual([]);
    expect(notifierLines()).toEqual([
      ["log", "Starting real update process for version 0.2.0"],
      ["log", "Starting download and installation of the update"],
      ...c.failure,
      ["warn", "Update installation failed - user will need to retry"],
    ]);
    expect(installView()).toEqual(IDLE);
    expect(native.names()).not.toContain("plugin:process|restart");
  });

  it("offers the retry only once the fresh check has answered, and the retry works", async () => {
    const recheck = deferred<UpdateInfo>();
    const retry = deferred();
    const native = fakeNative({
      check_for_update: [() => found("0.2.0"), () => recheck.promise],
      download_and_install_update: [fail(textFailure), () => retry.promise],
    });
    await mountWithUpdate(native);
    fireEvent.click(actionButton());
    await settle(5000);
    expect(native.names().at(-1)).toBe("check_for_update");
    expect(installView()).toEqual(BUSY);

    recheck.resolve(found("0.2.0"));
    await settle();
    expect(installView()).toEqual(IDLE);

    lines = [];
    fireEvent.click(actionButton());
    await settle();
    expect(native.handlers()).toHaveLength(1);
    await native.emit({ event: "Progress", data: { chunk_length: 10 } });
    expect(notifierLines().filter((l) => l[1] === "Received download event:")).toHaveLength(1);
    retry.resolve(null);
    await settle(1000);
    expect(native.names().at(-1)).toBe("plugin:process|restart");
  });

  it("returns to idle when the restart is refused", async () => {
    const native = fakeNative({
      check_for_update: () => found("0.2.0"),
      download_and_install_update: () => null,
      "plugin:process|restart": fail("plugin:process|restart not allowed by ACL"),
    });
    await mountWithUpdate(native);
    lines = [];
    fireEvent.click(actionButton());
    await settle(1000);
    expect(notifierLines().slice(-3)).toEqual([
      ["log", "Download and installation completed successfully"],
      ["log", "Attempting to relaunch application..."],
      ["error", "Failed to relaunch application:", "plugin:process|restart not allowed by ACL"],
    ]);
    expect(installView()).toEqual(IDLE);
  });
});
