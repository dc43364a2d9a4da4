// Starts the real application under WebKitWebDriver and hands the test a webdriverio session.
// Every launch gets its own data, state and config folders, so tests never share preferences,
// logs or the single-instance socket's documents.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { remote } from "webdriverio";

export const binary =
  process.env.VINTREL_BINARY ?? new URL("../../build/vintrel", import.meta.url).pathname;

/** A TCP port on 127.0.0.1 that nothing listens on at the moment. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

/** Waits until `condition` holds, polling; fails with `message()` after `timeout` ms. */
export async function until(condition, message, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(await message());
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** A message for `until`: what did not come about, and what `look()` found instead. */
export const foundInstead = (what, look) => async () =>
  `${what} (found: ${JSON.stringify(await look())})`;

/** Starts openbox on the test's display and waits until it manages the screen. */
export async function startWindowManager() {
  const manager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  await until(
    () => {
      // It gives up at once when the display has a window manager already.
      if (manager.exitCode !== null) throw new Error(`openbox ended with ${manager.exitCode}`);
      return spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).stdout.includes("window id");
    },
    () => "openbox did not take the screen",
  );
  return manager;
}

/** Gives the Vintrel window the keyboard focus through the window manager. */
export function activateWindow() {
  execFileSync("xdotool", [
    "search",
    "--sync",
    "--onlyvisible",
    "--name",
    "^Vintrel$",
    "windowactivate",
    "--sync",
  ]);
}

export function stopWindowManager(manager) {
  if (manager === undefined || manager.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    manager.once("exit", resolve);
    manager.kill();
  });
}

async function waitForPort(port, deadline) {
  while (Date.now() < deadline) {
    const ok = await new Promise((resolve) => {
      const socket = createServer().listen(port, "127.0.0.1");
      socket.on("listening", () => socket.close(() => resolve(false)));
      socket.on("error", () => resolve(true));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

function stopDriver(driver) {
  if (driver.exitCode !== null || driver.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    driver.once("exit", resolve);
    driver.kill();
  });
}

// Every process below `root`: the application and WebKit's web and network processes.
export function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // ended while we looked
    }
    // The command name is in parentheses and may hold spaces; the parent id follows it.
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const found = [];
  const queue = [root];
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Waits for the given processes to end on their own, then kills what is left, so that nothing
// from one launch outlives it and writes into its folders.
export async function reap(pids, graceMs = 10000) {
  const deadline = Date.now() + graceMs;
  while (pids.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

function removeHome(home) {
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  } catch (error) {
    // A leftover temporary folder is not a fault of the application under test.
    console.warn(`could not remove ${home}: ${error.message}`);
  }
}

/**
 * Launches Vintrel with the given extra arguments. Returns { browser, home, close }.
 * `home` is the temporary folder holding XDG_DATA_HOME (data/), XDG_STATE_HOME (state/) and
 * XDG_CONFIG_HOME (config/) of this launch. `program` is the executable to start, the build's own
 * unless given.
 */
/** This process's environment with the user folders of a launch's `home`, for a second launch. */
export function homeEnv(home) {
  return {
    ...process.env,
    XDG_DATA_HOME: join(home, "data"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
  };
}

// The home folder of each launch's session, so a real click can find the launch's window.
const homes = new WeakMap();

export async function launch({ args = [], home, cwd, env: extraEnv = {}, program = binary } = {}) {
  const own = !home;
  home ??= mkdtempSync(join(tmpdir(), "vintrel-e2e-"));
  const port = await freePort();
  const env = { ...homeEnv(home), MESA_SHADER_CACHE_DISABLE: "true", ...extraEnv };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    cwd,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverLog = "";
  driver.stderr.on("data", (d) => (driverLog += d));
  try {
    await waitForPort(port, Date.now() + 10000);
    const browser = await remote({
      hostname: "127.0.0.1",
      port,
      logLevel: "error",
      connectionRetryCount: 0,
      capabilities: {
        "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] },
      },
    });
    const close = async () => {
      const processes = descendants(driver.pid);
      try {
        await browser.deleteSession();
      } catch {
        // The application may already have gone.
      }
      await stopDriver(driver);
      await reap(processes);
      if (own) removeHome(home);
    };
    homes.set(browser, home);
    return { browser, home, close };
  } catch (error) {
    const processes = descendants(driver.pid);
    await stopDriver(driver);
    await reap(processes);
    if (own) removeHome(home);
    error.message += `\nWebKitWebDriver said: ${driverLog}`;
    throw error;
  }
}

/**
 * Calls a native command from the page and returns {ok, value} or {ok: false, reason}. (A result
 * with an `error` key would read as a WebDriver error to the client.)
 */
export async function invokeFromPage(browser, name, args = {}) {
  return browser.executeAsync(
    (name, args, done) => {
      window.vintrel.invoke(name, args).then(
        (value) => done({ ok: true, value }),
        (error) => done({ ok: false, reason: String(error) }),
      );
    },
    name,
    args,
  );
}

/** Waits until the page has run its script (the bridge exists and the root is rendered). */
export async function waitForPage(browser) {
  await browser.waitUntil(
    () =>
      browser.execute(
        () => typeof window.vintrel === "object" && document.readyState === "complete",
      ),
    { timeout: 15000, interval: 100 },
  );
}

/** The processes started with this launch's own folders: the application and its helpers. */
function processesOf(home) {
  const mark = `XDG_DATA_HOME=${join(home, "data")}\0`;
  return readdirSync("/proc").filter((entry) => {
    try {
      return /^\d+$/.test(entry) && readFileSync(`/proc/${entry}/environ`, "utf8").includes(mark);
    } catch {
      return false; // ended while we looked, or not ours to read
    }
  });
}

/** The windows of this launch's processes on the display. */
function windowsOf(home) {
  return processesOf(home).flatMap((pid) => {
    try {
      const found = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", pid]);
      return found.toString().split("\n").filter(Boolean);
    } catch {
      return []; // no window of its own
    }
  });
}

const raise = (window) => execFileSync("xdotool", ["windowraise", window]);

/**
 * Raises this launch's window above any other on the display and gives it the keyboard, so that
 * the real pointer and keys reach it and not a window some earlier launch left behind.
 */
export function toFront(app) {
  for (const window of windowsOf(app.home)) {
    raise(window);
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
  }
  // The next click's move then brings the pointer into the raised window afresh.
  execFileSync("xdotool", ["mousemove", "0", "0"]);
}

// The absolute corner and size of an X window, as `xwininfo` reports them: under a window manager
// the window is a child of its frame, and the corner is the client area's, not the frame's.
function windowGeometry(window) {
  const info = execFileSync("xwininfo", ["-id", window]).toString();
  const field = (name) => Number(new RegExp(`${name}:\\s*(-?\\d+)`).exec(info)?.[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
  };
}

// The page's origin on the screen. The page's own window.screenX/Y is where the window manager
// put the frame, whose title bar lies above the page; the launch's X window whose size is the
// page's outer size is the one that shows it, and its client corner is exact with or without a
// window manager.
function pageOrigin(browser, view) {
  const windows = homes.has(browser) ? windowsOf(homes.get(browser)) : [];
  const shown = windows
    .map((window) => windowGeometry(window))
    .find(({ width, height }) => width === view.outerWidth && height === view.outerHeight);
  const corner = shown ?? { x: view.screenX, y: view.screenY };
  // Whatever the window holds above and left of the page.
  return [
    corner.x + (view.outerWidth - view.innerWidth),
    corner.y + (view.outerHeight - view.innerHeight),
  ];
}

/** Moves the real X pointer (xdotool) to the middle of `element`, as a user's mouse does. */
export async function pointerOver(browser, element) {
  // Raised only: a change of focus would blur the page, and moving away would close a submenu.
  if (homes.has(browser)) for (const window of windowsOf(homes.get(browser))) raise(window);
  const view = await browser.execute((target) => {
    const box = target.getBoundingClientRect();
    return {
      x: box.x + box.width / 2,
      y: box.y + box.height / 2,
      screenX: window.screenX,
      screenY: window.screenY,
      outerWidth: window.outerWidth,
      outerHeight: window.outerHeight,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
    };
  }, element);
  const [left, top] = pageOrigin(browser, view);
  const at = [Math.round(left + view.x), Math.round(top + view.y)];
  execFileSync("xdotool", ["mousemove", String(at[0]), String(at[1])]);
}

/**
 * Clicks the middle of `element` with a real X pointer (xdotool), as a user's mouse does. The
 * driver's own pointer actions release every button as the primary one, which leaves WebKit
 * holding a secondary button down after a right-click.
 */
export async function mouseClick(browser, element, button = "left") {
  const buttons = { left: "1", middle: "2", right: "3" };
  // A move and a press in one step lose about half of back-to-back clicks: the engine has to see
  // the pointer arrive over the target before the press.
  await pointerOver(browser, element);
  await new Promise((resolve) => setTimeout(resolve, 150));
  execFileSync("xdotool", ["click", buttons[button]]);
}

/** The texts of the rows of the first column, as the page shows them. */
export function firstColumnTexts(browser) {
  return browser.execute(() => {
    const first = document.querySelector(".column");
    return first === null
      ? []
      : [...first.querySelectorAll(".item-container .editor")].map((e) => e.textContent);
  });
}

/** The open dialog's text, or null when none is open. */
export const dialogText = (browser) =>
  browser.execute(() => document.querySelector('[role="dialog"]')?.innerText ?? null);

/** Chooses an entry of one of the print dialog's selects, found by the label above it. */
export async function chooseInDialog(browser, label, entry) {
  const trigger = await browser.$(
    `//div[@role="dialog"]//div[normalize-space(.)="${label}"]/following-sibling::button[@role="combobox"][1]`,
  );
  await trigger.click();
  // The list renders its entries anew while it opens, so each try looks the entry up afresh.
  const option = `//*[@role="option"][.//*[normalize-space(.)="${entry}"]]`;
  await browser.waitUntil(
    async () => {
      try {
        await browser.$(option).click();
        return true;
      } catch {
        return false;
      }
    },
    { timeout: 10000, interval: 100, timeoutMsg: `could not pick "${entry}" in ${label}` },
  );
  await browser.waitUntil(async () => (await trigger.getText()).trim() === entry, {
    timeout: 5000,
    timeoutMsg: `${label} does not show "${entry}"`,
  });
}
