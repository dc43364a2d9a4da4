// Starts the real application under WebKitWebDriver and hands the test a webdriverio session.
// Every launch gets its own data, state and config folders, so tests never share preferences,
// logs or the single-instance socket's documents.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { remote } from "webdriverio";

export const binary =
  process.env.VINTREL_BINARY ?? new URL("../../build/vintrel", import.meta.url).pathname;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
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

// The web process may still be writing its caches while it ends.
function removeHome(home) {
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

/**
 * Launches Vintrel with the given extra arguments. Returns { browser, home, close }.
 * `home` is the temporary folder holding XDG_DATA_HOME (data/), XDG_STATE_HOME (state/) and
 * XDG_CONFIG_HOME (config/) of this launch.
 */
export async function launch({ args = [], home, cwd, env: extraEnv = {} } = {}) {
  const own = !home;
  home ??= mkdtempSync(join(tmpdir(), "vintrel-e2e-"));
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(home, "data"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    ...extraEnv,
  };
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
        "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
      },
    });
    const close = async () => {
      try {
        await browser.deleteSession();
      } catch {
        // The application may already have gone.
      }
      await stopDriver(driver);
      if (own) removeHome(home);
    };
    return { browser, home, close };
  } catch (error) {
    await stopDriver(driver);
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
