// Documents handed to the real application: on its command line, by a second launch (also while
// the first one is still starting, and while idle peers hold the socket's connections), and the
// framework services the page uses (clipboard, preferences store).
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import {
  chownSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  watch,
  writeFileSync,
} from "node:fs";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binary, invokeFromPage, launch, waitForPage } from "./harness.mjs";
import { documentOf } from "./outlineDocument.mjs";

const SOCKET = "/tmp/com_vintrel_si.sock";
const STAMP = "2026-01-05T09:30:00.000Z";

async function showsRows(browser, expected, message) {
  const shown = () =>
    browser.execute(() => {
      const first = document.querySelector(".column");
      return first === null
        ? []
        : [...first.querySelectorAll(".item-container .editor")].map((e) => e.textContent);
    });
  let last;
  try {
    await browser.waitUntil(
      async () => JSON.stringify((last = await shown())) === JSON.stringify(expected),
      { timeout: 15000, interval: 100 },
    );
  } catch {
    assert.fail(
      `${message}: the first column shows ${JSON.stringify(last)}, not ${JSON.stringify(expected)}`,
    );
  }
}

/** Runs a second launch in `cwd` with the arguments; resolves to its exit status. */
function secondLaunch(args, cwd, home, extraEnv = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, {
      cwd,
      env: { ...process.env, XDG_STATE_HOME: join(home, "state2"), ...extraEnv },
      stdio: "ignore",
    });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the second launch did not end: it did not reach the running instance"));
    }, 15000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

/** Resolves once the single-instance socket exists (a first launch is listening). */
function socketAppears() {
  return new Promise((resolve) => {
    const watcher = watch("/tmp", () => {
      if (!existsSync(SOCKET)) return;
      watcher.close();
      resolve();
    });
    if (existsSync(SOCKET)) {
      watcher.close();
      resolve();
    }
  });
}

/** Counts every open(2) of the given files, as inotifywait reports them. */
async function countOpens(files) {
  const watcher = spawn("inotifywait", ["-m", "-e", "open", "--format", "%w", ...files], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  const counts = new Map(files.map((f) => [f, 0]));
  let pending = "";
  watcher.stdout.on("data", (chunk) => {
    pending += chunk;
    const lines = pending.split("\n");
    pending = lines.pop();
    for (const line of lines) counts.set(line, (counts.get(line) ?? 0) + 1);
  });
  await new Promise((resolve, reject) => {
    let said = "";
    watcher.stderr.on("data", (d) => {
      said += d;
      if (said.includes("Watches established")) resolve();
    });
    watcher.on("exit", () => reject(new Error(`inotifywait ended: ${said}`)));
  });
  return {
    counts,
    stop: () => new Promise((resolve) => (watcher.once("exit", resolve), watcher.kill())),
  };
}

/** The index of the first log line holding `text`, or -1. */
function lineOf(log, text) {
  return log.split("\n").findIndex((line) => line.includes(text));
}

const docs = mkdtempSync(join(tmpdir(), "vintrel-docs-"));
const plan = join(docs, "plan.vrl");
writeFileSync(plan, "[]");

describe("a launch with a document", () => {
  let app;
  before(async () => {
    // A relative path on the command line is handed over as an absolute one.
    app = await launch({ args: ["plan.vrl"], cwd: docs });
    await waitForPage(app.browser);
  });
  after(async () => app?.close());

  it("hands the document over once through get_startup_file", async () => {
    const { browser } = app;
    const first = await invokeFromPage(browser, "get_startup_file");
    // The page itself may have fetched it already when it mounted.
    const second = await invokeFromPage(browser, "get_startup_file");
    assert.ok(
      (first.ok && first.value === plan && second.value === null) ||
        (first.value === null && second.value === null),
      JSON.stringify({ first, second }),
    );
    const log = readFileSync(join(app.home, "state", "com.vintrel", "Vintrel.log"), "utf8");
    assert.match(log, /📂 APP - Processing 1 file\(s\) from CLI on macOS/);
    assert.ok(log.includes(`💾 FILE_HANDLER - Storing file: ${plan}`));
  });

  it("receives a second launch's document as a file-opened event", async () => {
    const { browser } = app;
    await browser.executeAsync((done) => {
      window.__opened = [];
      const id = window.vintrel.addListener("file-opened", (p) => window.__opened.push(p));
      window.vintrel
        .invoke("plugin:event|listen", { event: "file-opened", handler: id })
        .then(done);
    });
    const second = spawnSync(binary, ["other.vrl", "notes.txt"], {
      cwd: docs,
      env: { ...process.env, XDG_STATE_HOME: join(app.home, "state2") },
      timeout: 10000,
    });
    assert.equal(second.status, 0);
    assert.equal(second.stdout.length, 0, "the second launch writes nothing");
    await browser.waitUntil(() => browser.execute(() => window.__opened.length > 0), {
      timeout: 5000,
    });
    assert.deepEqual(await browser.execute(() => window.__opened), [join(docs, "other.vrl")]);
  });

  it("shares the clipboard with other programs", async () => {
    const { browser } = app;
    assert.deepEqual(
      await invokeFromPage(browser, "plugin:clipboard-manager|write_text", { text: "- [ ] Milk" }),
      { ok: true, value: null },
    );
    const read = execFileSync("xclip", ["-selection", "clipboard", "-o"], {
      encoding: "utf8",
      timeout: 5000,
    });
    assert.equal(read, "- [ ] Milk");
    // xclip stays behind to serve what it owns, so none of its output is waited for.
    execFileSync("xclip", ["-selection", "clipboard", "-i"], {
      input: "- [x] Bread",
      stdio: ["pipe", "ignore", "ignore"],
      timeout: 5000,
    });
    assert.deepEqual(await invokeFromPage(browser, "plugin:clipboard-manager|read_text"), {
      ok: true,
      value: "- [x] Bread",
    });
  });

  it("saves the page's preferences into configuration.json in the data folder", async () => {
    const { browser, home } = app;
    const loaded = await invokeFromPage(browser, "plugin:store|load", {
      path: "configuration.json",
      autoSave: true,
    });
    assert.ok(loaded.ok, JSON.stringify(loaded));
    const set = await invokeFromPage(browser, "plugin:store|set", {
      rid: loaded.value,
      key: "lastPrinter",
      value: { value: "Receipt" },
    });
    assert.deepEqual(set, { ok: true, value: null });
    const file = join(home, "data", "com.vintrel", "configuration.json");
    await browser.waitUntil(
      () => {
        try {
          return JSON.parse(readFileSync(file, "utf8")).lastPrinter?.value === "Receipt";
        } catch {
          return false;
        }
      },
      { timeout: 5000, timeoutMsg: "configuration.json was not written" },
    );
  });
});

describe("a second launch while the first one is still starting", () => {
  const folder = mkdtempSync(join(tmpdir(), "vintrel-early-"));
  const first = join(folder, "first.vrl");
  const handed = join(folder, "handed.vrl");
  writeFileSync(first, documentOf(STAMP, "first", ["From the command line"]));
  writeFileSync(handed, documentOf(STAMP, "handed", ["Handed over early"]));
  let app;
  let opens;
  let secondStatus;

  before(async () => {
    opens = await countOpens([first, handed]);
    // Left behind only by a launch of an earlier test that had to be killed.
    rmSync(SOCKET, { force: true });
    // The second launch goes as soon as the first one listens, long before its page does.
    const second = socketAppears().then(() => secondLaunch(["handed.vrl"], folder, folder));
    app = await launch({ args: ["first.vrl"], cwd: folder });
    secondStatus = await second;
    await waitForPage(app.browser);
  });
  after(async () => {
    await app?.close();
    await opens?.stop();
  });

  it("keeps the document until the page listens, and opens it once after the launch's own", async () => {
    const { browser, home } = app;
    assert.equal(secondStatus, 0);
    await showsRows(browser, ["Handed over early"], "after the early second launch");
    const log = readFileSync(join(home, "state", "com.vintrel", "Vintrel.log"), "utf8");
    const handedOver = lineOf(log, `✅ APP - .vrl file detected: handed.vrl`);
    const asked = lineOf(log, "🔍 APPLICATION - Retrieving startup file");
    assert.ok(
      handedOver >= 0 && asked > handedOver,
      "the hand-over must reach the instance before its page asks for the startup file",
    );
    await app.close();
    app = null;
    // The launch's own document may be overtaken by the handed one before it is read.
    assert.ok(opens.counts.get(first) <= 1, `${first} was read ${opens.counts.get(first)} times`);
    assert.equal(
      opens.counts.get(handed),
      1,
      `${handed} was read ${opens.counts.get(handed)} times`,
    );
  });
});

describe("a second launch while idle peers hold connections to the instance", () => {
  const folder = mkdtempSync(join(tmpdir(), "vintrel-idle-"));
  writeFileSync(join(folder, "wanted.vrl"), "[]");
  const IDLE = 17;
  let app;
  const idle = [];
  let holding = false;

  /**
   * Opens a connection that sends nothing and records when the instance cuts it off. While
   * `holding`, a cut connection is replaced at once, as a peer keeping its connections up would.
   */
  function openIdle() {
    return new Promise((resolve, reject) => {
      const entry = { openedAt: 0, cutAt: 0 };
      entry.socket = connect(SOCKET, () => {
        entry.openedAt = Date.now();
        resolve(entry);
      });
      entry.socket.on("error", reject);
      entry.socket.on("close", () => {
        entry.cutAt = Date.now();
        if (holding) openIdle().catch(() => {});
      });
      entry.socket.resume();
      idle.push(entry);
    });
  }

  before(async () => {
    app = await launch({ cwd: folder });
    await waitForPage(app.browser);
    await app.browser.executeAsync((done) => {
      window.__opened = [];
      const id = window.vintrel.addListener("file-opened", (p) =>
        window.__opened.push({ path: p, at: Date.now() }),
      );
      window.vintrel
        .invoke("plugin:event|listen", { event: "file-opened", handler: id })
        .then(done);
    });
  });
  after(async () => {
    holding = false;
    for (const entry of idle) entry.socket.destroy();
    await app?.close();
  });

  it("delivers the document at once and still cuts the idle ones off after their limit", async () => {
    const { browser } = app;
    holding = true;
    const first = [];
    for (let i = 0; i < IDLE; i++) first.push(await openIdle());
    assert.equal(await secondLaunch(["wanted.vrl"], folder, folder), 0);
    const endedAt = Date.now();
    await browser.waitUntil(() => browser.execute(() => window.__opened.length > 0), {
      timeout: 60000,
      interval: 20,
    });
    holding = false;
    const [opened] = await browser.execute(() => window.__opened);
    assert.equal(opened.path, join(folder, "wanted.vrl"));
    // Behind one idle connection the document would wait for that connection's whole 2 s limit.
    const waited = opened.at - endedAt;
    assert.ok(waited < 2000, `the document came ${waited} ms after the second launch ended`);
    await browser.waitUntil(() => first.every((entry) => entry.cutAt > 0), {
      timeout: 15000,
      interval: 50,
      timeoutMsg: "idle connections were never cut off",
    });
    for (const entry of first) {
      assert.ok(entry.cutAt - entry.openedAt >= 1900, "an idle peer was cut before its limit");
    }
  });
});

describe("a second launch while another user's instance holds the socket's path", () => {
  const asRoot = process.getuid?.() === 0;
  const folder = mkdtempSync(join(tmpdir(), "vintrel-users-"));
  // The user's runtime folder, private to the user as a session's $XDG_RUNTIME_DIR is.
  const runtime = mkdtempSync(join(tmpdir(), "vintrel-runtime-"));
  const own = join(runtime, "com_vintrel_si.sock");
  writeFileSync(join(folder, "wanted.vrl"), documentOf(STAMP, "wanted", ["Handed to the one"]));
  let theirs;
  let reachedTheirs = false;
  let app;

  before(async () => {
    if (!asRoot) return;
    rmSync(SOCKET, { force: true });
    theirs = createServer((connection) => {
      reachedTheirs = true;
      connection.destroy();
    });
    await new Promise((resolve) => theirs.listen(SOCKET, resolve));
    chownSync(SOCKET, 65534, 65534);
    app = await launch({ cwd: folder, env: { XDG_RUNTIME_DIR: runtime } });
    await waitForPage(app.browser);
  });
  after(async () => {
    await app?.close();
    await new Promise((resolve) => (theirs ? theirs.close(resolve) : resolve()));
    rmSync(SOCKET, { force: true });
  });

  it(
    "listens on the user's own socket, and a second launch hands over to it",
    {
      skip: !asRoot && "needs root to give the socket's path to another user",
    },
    async () => {
      const { browser, home } = app;
      const info = statSync(own);
      assert.ok(info.isSocket(), `${own} is the user's own socket`);
      assert.equal(info.mode & 0o777, 0o600);
      const status = await secondLaunch(["wanted.vrl"], folder, folder, {
        XDG_RUNTIME_DIR: runtime,
      });
      assert.equal(status, 0, "the second launch handed over and ended");
      await showsRows(browser, ["Handed to the one"], "after the second launch");
      assert.equal(reachedTheirs, false, "nothing went to the other user's instance");
      assert.equal(statSync(SOCKET).uid, 65534, "the other user's socket is left alone");
      const log = readFileSync(join(home, "state", "com.vintrel", "Vintrel.log"), "utf8");
      assert.ok(
        log.includes(
          `🔒 APP - The single-instance socket ${SOCKET} belongs to another user; listening on ${own}`,
        ),
        log,
      );
    },
  );
});
