import { resolve } from "node:path";
import type { Page } from "@playwright/test";
import {
  bridgeCalls,
  emitNative,
  expect,
  openApp,
  settleInstall,
  test,
  type FakeBridgeConfig,
} from "./fakeBridge";

// The notice alone: the page's entry is swapped for a test entry that mounts only the notice, until
// the App mounts it. The dev server serves it from its file path.
const NOTICE_ENTRY = `/@fs${resolve(import.meta.dirname, "pages/update.tsx")}`;

const found = {
  version: "0.2.0",
  date: "2025-07-01 9:05:30.25 +02:00:00",
  body: "Faster saves",
  available: true,
};
const DESCRIPTION =
  "Version 0.2.0 is available. Update now to get the latest features and improvements.";

async function openNotice(page: Page, config: FakeBridgeConfig = {}) {
  const lines: string[] = [];
  page.on("console", (message) => lines.push(`${message.type()}: ${message.text()}`));
  await page.route("**/@app/main.tsx", (route) =>
    route.fulfill({
      contentType: "text/javascript",
      body: `import ${JSON.stringify(NOTICE_ENTRY)};`,
    }),
  );
  await openApp(page, { update: found, ...config });
  await expect.poll(async () => callNames(page)).toContain("check_for_update");
  return lines;
}

async function callNames(page: Page) {
  return (await bridgeCalls(page)).map((c) => c.name);
}

const toast = (page: Page) => page.getByRole("listitem").filter({ hasText: "Update Available" });
const action = (page: Page) =>
  toast(page).getByRole("button", {
    name: /^(Install & Restart|Downloading update|Installing update|Restarting\.\.\.)$/,
  });

interface InstallView {
  row: string | null;
  spinner: boolean;
  check: boolean;
  restarting: boolean;
  button: string;
  enabled: boolean;
  cursor: string;
}

/** The toast's install row, spinner and action, as the user sees them, read in one go. */
function readInstallView(page: Page): Promise<InstallView> {
  return toast(page).evaluate((card) => {
    const texts = [...card.querySelectorAll("*")]
      .filter((el) => el.children.length === 0)
      .map((el) => el.textContent);
    const rows = ["Downloading update...", "Installing update...", "Update completed!"];
    const button = [...card.querySelectorAll("button")].find(
      (b) => b.getAttribute("aria-label") !== "Close",
    );
    return {
      row: rows.filter((r) => texts.includes(r)).join(" + ") || null,
      spinner: card.querySelector('[role="progressbar"]') !== null,
      check: texts.includes("✓"),
      restarting: texts.includes("Restarting application..."),
      button: button?.textContent ?? "",
      enabled: button?.disabled === false,
      cursor: button ? getComputedStyle(button).cursor : "",
    };
  });
}

const expectInstallView = (page: Page, view: InstallView) =>
  expect.poll(() => readInstallView(page)).toEqual(view);

const IDLE: InstallView = {
  row: null,
  spinner: false,
  check: false,
  restarting: false,
  button: "Install & Restart",
  enabled: true,
  cursor: "pointer",
};
const BUSY: InstallView = {
  ...IDLE,
  row: "Downloading update...",
  spinner: true,
  button: "Downloading update",
  enabled: false,
  cursor: "not-allowed",
};
const COMPLETED: InstallView = {
  ...BUSY,
  row: "Update completed!",
  spinner: false,
  check: true,
  restarting: true,
  button: "Restarting...",
};

test("an update found shows a lasting toast in the top right corner", async ({ page }) => {
  await page.clock.install();
  const lines = await openNotice(page);

  await expect(toast(page)).toBeVisible();
  await expect(toast(page).getByText("Update Available", { exact: true })).toBeVisible();
  await expect(toast(page).getByText(DESCRIPTION, { exact: true })).toBeVisible();
  await expectInstallView(page, IDLE);

  // One check for the page, though strict mode mounts the notice twice.
  const checks = (await bridgeCalls(page)).filter((c) => c.name === "check_for_update");
  expect(checks.map((c) => c.args)).toEqual([{ target: "linux-x86_64" }]);
  expect(lines).toContain("log: Update check already performed globally, skipping");
  expect(lines).toContain("log: Update available: version 0.2.0");

  const area = await toast(page).evaluate((card) => {
    let el: Element | null = card;
    while (el && getComputedStyle(el).position !== "fixed") el = el.parentElement;
    if (!el) return null;
    const style = getComputedStyle(el);
    return {
      inBody: el.parentElement === document.body,
      top: style.top,
      right: style.right,
      width: style.width,
      zIndex: style.zIndex,
    };
  });
  expect(area).toEqual({ inBody: true, top: "16px", right: "16px", width: "384px", zIndex: "50" });
  const box = await toast(page).boundingBox();
  expect(box).toMatchObject({ x: 1280 - 16 - 384, y: 16, width: 384 });
  await expect(toast(page)).toHaveCSS("background-color", "rgb(34, 37, 41)");
  await expect(toast(page)).toHaveCSS("border-top-color", "rgb(50, 51, 55)");
  await expect(toast(page)).toHaveCSS("padding", "16px");
  await expect(action(page)).toHaveCSS("background-color", "rgb(0, 170, 255)");

  // Well past the provider's default time-out.
  await page.clock.fastForward("02:00");
  await expect(toast(page)).toBeVisible();

  await toast(page).getByRole("button", { name: "Close" }).click();
  await expect(toast(page)).toHaveCount(0);
});

for (const [name, config, line] of [
  [
    "no update",
    { update: { version: "", date: null, body: null, available: false } },
    "log: No update available - application is up to date",
  ],
  [
    "a failed check",
    { rejections: { check_for_update: "Error checking for updates: offline" } },
    "error: Failed to check for updates: Error checking for updates: offline",
  ],
] as const) {
  test(`${name} shows no toast`, async ({ page }) => {
    const lines = await openNotice(page, config);
    await expect.poll(() => lines).toContain(line);
    await expect(page.getByRole("listitem")).toHaveCount(0);
    expect(await callNames(page)).toEqual(["check_for_update"]);
  });
}

test("the toast follows the download and restarts 1000 ms after the install", async ({ page }) => {
  await page.clock.install();
  const lines = await openNotice(page, { install: [{ hold: true }] });
  await expect(toast(page)).toBeVisible();
  // From here on, timers run only when the test says.
  await page.clock.pauseAt(Date.now() + 1000);

  await action(page).click();
  await expectInstallView(page, BUSY);

  const installing = { ...BUSY, row: "Installing update...", button: "Installing update" };
  const steps: [unknown, InstallView][] = [
    [{ event: "Started", data: { content_length: 52_000 } }, BUSY],
    [{ event: "Progress", data: { chunk_length: 16_384 } }, BUSY],
    [{ event: "Progress", data: { chunk_length: 35_616 } }, BUSY],
    [{ event: "Finished" }, installing],
  ];
  for (const [payload, view] of steps) {
    await emitNative(page, "update-download-event", payload);
    await expectInstallView(page, view);
  }
  expect(lines).toContain("log: Download progress: 16384 bytes");
  expect(lines).toContain("log: Download completed, switching to installation phase");

  await settleInstall(page);
  await expectInstallView(page, COMPLETED);
  expect(await callNames(page)).toEqual([
    "check_for_update",
    "plugin:event|listen",
    "download_and_install_update",
    "plugin:event|unlisten",
  ]);

  await page.clock.runFor(999);
  expect(await callNames(page)).not.toContain("plugin:process|restart");
  await page.clock.runFor(1);
  await expect.poll(async () => callNames(page)).toContain("plugin:process|restart");
  await expect.poll(() => lines).toContain("log: Application relaunch initiated");
});

test("a failed install checks again, then offers a retry that works", async ({ page }) => {
  const lines = await openNotice(page, {
    install: [
      {
        events: [{ event: "Started", data: { content_length: null } }],
        reject: "Installation error: connection reset",
      },
      {
        events: [
          { event: "Started", data: { content_length: 10 } },
          { event: "Progress", data: { chunk_length: 10 } },
          { event: "Finished" },
        ],
      },
    ],
  });
  await action(page).click();
  await expect
    .poll(() => lines)
    .toContain("warning: Update installation failed - user will need to retry");
  await expectInstallView(page, IDLE);
  expect(lines).toContain("error: Failed to install update: Installation error: connection reset");
  expect(await callNames(page)).toEqual([
    "check_for_update",
    "plugin:event|listen",
    "download_and_install_update",
    "plugin:event|unlisten",
    "check_for_update",
  ]);

  await action(page).click();
  await expectInstallView(page, COMPLETED);
  await expect.poll(async () => callNames(page)).toContain("plugin:process|restart");
  // The second attempt was heard by its own subscription only.
  expect(lines.filter((l) => l.startsWith("log: Received download event:"))).toHaveLength(4);
  expect(lines).toContain("log: Download and installation completed successfully");
});
