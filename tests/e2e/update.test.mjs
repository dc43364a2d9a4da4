// Updating the real application: an old version installed with `cmake --install` (its own folder
// <prefix>/lib/vintrel, and <prefix>/bin/vintrel a link into it) finds a newer one on a release
// host on 127.0.0.1, installs it over its folder from the update toast, and restarts as the new
// version. The build makes both versions (the update test's targets in CMakeLists.txt): they
// trust this test's key and certificate, which the program itself never does.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  lstatSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  realpathSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  alive,
  descendants,
  invokeFromPage,
  launch,
  reap,
  until,
  waitForPage,
} from "./harness.mjs";

const build = dirname(
  process.env.VINTREL_BINARY ?? new URL("../../build/vintrel", import.meta.url).pathname,
);
const settingsFile = join(build, "update-test", "settings.json");
// The release target of this machine's processor, which the host names its manifests after.
const target = { x64: "linux-x86_64", arm64: "linux-aarch64" }[process.arch];
const folder = join("lib", "vintrel"); // the program's own folder in an installation
// What an update stages its tree in, beside the installation, and the marker it writes there first.
const stagingName = (letters) => `.vintrel.update-${letters}`;
const stagingMarker = [
  ".vintrel-staging",
  "This folder stages a Vintrel update; it is removed when the update ends.\n",
];

function run(command, args, options = {}) {
  return execFileSync(command, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
}

/** Every entry below `root` but `skip`: a folder, a link's target, a file's mode and hash. */
function tree(root, skip = null) {
  const entries = {};
  const walk = (at) => {
    for (const name of readdirSync(at).sort()) {
      const path = join(at, name);
      const info = lstatSync(path);
      const key = relative(root, path);
      if (key === skip) {
        continue;
      } else if (info.isSymbolicLink()) {
        entries[key] = `link ${readlinkSync(path)}`;
      } else if (info.isDirectory()) {
        entries[key] = "folder";
        walk(path);
      } else {
        const hash = createHash("sha256").update(readFileSync(path)).digest("hex");
        entries[key] = `${(info.mode & 0o777).toString(8)} ${hash}`;
      }
    }
  };
  walk(root);
  return entries;
}

/** The processes whose executable is `path`. */
function processesRunning(path) {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === path;
      } catch {
        return false; // ended while we looked, or not ours to read
      }
    })
    .map(Number);
}

/** Ends the process and everything it started, by their ids; SIGKILL for what outlives SIGTERM. */
async function stopTree(pid) {
  const pids = [pid, ...descendants(pid)];
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  await reap(pids, 5000);
}

describe("updating the installed application", () => {
  let settings, work, installed, next, server, app, appPid;
  const requests = [];

  before(async () => {
    assert.ok(
      existsSync(settingsFile),
      `${settingsFile} is missing: build with -DVINTREL_BUILD_TESTS=ON`,
    );
    settings = JSON.parse(readFileSync(settingsFile, "utf8"));
    // Resolved, as the kernel names a running executable.
    work = realpathSync(mkdtempSync(join(tmpdir(), "vintrel-update-")));
    installed = join(work, "installed");
    next = join(work, "next");
    for (const [prefix, variant] of [
      [installed, settings.old],
      [next, settings.new],
    ]) {
      const component = ["--component", variant.component];
      run("cmake", ["--install", build, ...component, "--prefix", prefix, "--strip"]);
    }

    // A release's bundle is the program's own folder as the new version installs it.
    const bundleName = `vintrel-${settings.new.version}.tar.gz`;
    const bundle = join(work, bundleName);
    run("tar", ["-czf", bundle, "-C", join(next, folder), "."]);
    run("minisign", ["-S", "-s", settings.secretKey, "-m", bundle, "-x", `${bundle}.minisig`]);
    const signature = readFileSync(`${bundle}.minisig`).toString("base64");

    run("openssl", [
      "req",
      "-x509",
      "-newkey",
      "ec",
      "-pkeyopt",
      "ec_paramgen_curve:prime256v1",
      "-nodes",
      "-days",
      "1",
      "-subj",
      "/CN=127.0.0.1",
      "-addext",
      "subjectAltName=IP:127.0.0.1",
      "-keyout",
      join(work, "key.pem"),
      "-out",
      settings.caFile,
    ]);
    const origin = `https://127.0.0.1:${settings.port}`;
    // Published for whichever target is asked for, so that the test sees which one was.
    const manifest = (asked) =>
      JSON.stringify({
        version: settings.new.version,
        notes: "The update test's release",
        pub_date: new Date().toISOString(),
        platforms: { [asked]: { url: `${origin}/${bundleName}`, signature } },
      });
    const bundleBytes = readFileSync(bundle);
    server = createServer(
      { key: readFileSync(join(work, "key.pem")), cert: readFileSync(settings.caFile) },
      (request, response) => {
        requests.push({ path: request.url, agent: request.headers["user-agent"] });
        const asked = /^\/([a-z0-9_-]+)\.json$/.exec(request.url)?.[1];
        const body = asked
          ? manifest(asked)
          : request.url === `/${bundleName}`
            ? bundleBytes
            : null;
        response.writeHead(body === null ? 404 : 200, { "Content-Length": body?.length ?? 0 });
        response.end(body ?? undefined);
      },
    );
    await new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(settings.port, "127.0.0.1", resolve);
    });

    // Left by earlier updates killed part-way: one marked as ours, one that only looks like it.
    for (const [letters, marked] of [
      ["Killed", true],
      ["NoMark", false],
    ]) {
      const staging = join(installed, "lib", stagingName(letters));
      mkdirSync(join(staging, "tree"), { recursive: true });
      writeFileSync(join(staging, "tree", "vintrel"), "half an executable");
      if (marked) writeFileSync(join(staging, stagingMarker[0]), stagingMarker[1]);
    }

    // Started through the link, as the desktop entry does.
    app = await launch({ program: join(installed, "bin", "vintrel") });
  });

  after(async () => {
    if (appPid && alive(appPid)) await stopTree(appPid);
    await app?.close();
    server?.closeAllConnections();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
    if (settings) rmSync(settings.caFile, { force: true });
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it("removes at start what an interrupted update left behind, and only that", async () => {
    const lib = join(installed, "lib");
    const log = join(app.home, "state", "com.vintrel", "Vintrel.log");
    const line = `🧹 UPDATER - Removed the staging folder of an interrupted update: ${join(lib, stagingName("Killed"))}`;
    await until(
      () => existsSync(log) && readFileSync(log, "utf8").includes(line),
      () => `no removal was logged:\n${existsSync(log) ? readFileSync(log, "utf8") : ""}`,
      20000,
    );
    assert.deepEqual(readdirSync(lib).sort(), [stagingName("NoMark"), "vintrel"]);
    // Not ours to remove; out of the way of the update's own checks.
    rmSync(join(lib, stagingName("NoMark")), { recursive: true });
  });

  it("installs the new version from the toast and restarts as it", { timeout: 90000 }, async () => {
    const { browser, home } = app;
    const link = join(installed, "bin", "vintrel");
    const executable = join(installed, folder, "vintrel");
    const newFolder = tree(join(next, folder));
    const outside = tree(installed, folder);
    assert.equal(readlinkSync(link), "../lib/vintrel/vintrel");
    const oldBinary = statSync(executable).ino;

    const install = await browser.$("button=Install & Restart");
    await install.waitForDisplayed({ timeout: 20000 });
    const text = await browser.execute(() => document.body.innerText);
    assert.match(text, /Update Available/);
    assert.ok(
      text.includes(`Version ${settings.new.version} is available.`),
      `the toast names the new version: ${text}`,
    );
    const running = processesRunning(executable);
    assert.equal(running.length, 1, `one process runs ${executable}`);
    appPid = running[0];
    assert.equal(statSync(`/proc/${appPid}/exe`).ino, oldBinary);
    // The page asks for the target the host gave it: its own processor's.
    assert.equal(await browser.execute(() => window.vintrel.updateTarget), target);

    await install.click();
    const newAgent = `vintrel-updater/${settings.new.version}`;
    await until(
      () => requests.some((r) => r.agent === newAgent),
      () => `no request from the restarted version; the server saw ${JSON.stringify(requests)}`,
      40000,
    );

    const oldAgent = `vintrel-updater/${settings.old.version}`;
    assert.deepEqual(requests, [
      { path: `/${target}.json`, agent: oldAgent },
      { path: `/vintrel-${settings.new.version}.tar.gz`, agent: oldAgent },
      { path: `/${target}.json`, agent: newAgent },
    ]);
    // The same process now runs the installed new executable, not the replaced image.
    assert.equal(readlinkSync(`/proc/${appPid}/exe`), executable);
    const newBinary = statSync(executable).ino;
    assert.notEqual(newBinary, oldBinary);
    assert.equal(statSync(`/proc/${appPid}/exe`).ino, newBinary);
    // The folder is the new one; nothing outside it changed, the link and desktop entry included.
    assert.deepEqual(tree(join(installed, folder)), newFolder);
    assert.deepEqual(tree(installed, folder), outside);
    assert.deepEqual(
      readdirSync(join(installed, "lib")),
      ["vintrel"],
      "no staging folder is left beside the installation",
    );
    // The restarted version judges itself up to date against the release it installed.
    const log = join(home, "state", "com.vintrel", "Vintrel.log");
    await until(
      () => readFileSync(log, "utf8").includes("ℹ️ UPDATER - No update available"),
      () => `the restarted version did not log its check:\n${readFileSync(log, "utf8")}`,
      10000,
    );
  });

  it("starts the new version through the link afterwards", { timeout: 60000 }, async () => {
    await stopTree(appPid);
    await app.close();
    app = await launch({ program: join(installed, "bin", "vintrel") });
    await waitForPage(app.browser);
    assert.deepEqual(await invokeFromPage(app.browser, "plugin:app|version"), {
      ok: true,
      value: settings.new.version,
    });
    const running = processesRunning(join(installed, folder, "vintrel"));
    assert.equal(running.length, 1, "the link starts the installed executable");
    appPid = running[0];
  });
});
