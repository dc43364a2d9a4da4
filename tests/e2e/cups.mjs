// A private CUPS scheduler on 127.0.0.1 and a socket "printer" for the application's print tests.
// Everything lives in a temporary folder; the scheduler is stopped by its process id.
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort, launch, waitForPage } from "./harness.mjs";

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.on("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
}

/** Plays an AppSocket printer: every connection is one job, kept as its bytes. */
export async function startJobListener() {
  const jobs = [];
  const server = createServer((socket) => {
    const chunks = [];
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("end", () => jobs.push(Buffer.concat(chunks)));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    jobs,
    uri: `socket://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function startCups() {
  const dir = mkdtempSync(join(tmpdir(), "vintrel-cups-"));
  for (const sub of ["conf", "spool", "spool/tmp", "cache", "state", "log"]) {
    mkdirSync(join(dir, sub), { recursive: true });
  }
  // The backends run as the unprivileged user and must reach the spooled files below here.
  chmodSync(dir, 0o755);
  const port = await freePort();
  const root = process.getuid?.() === 0;
  writeFileSync(
    join(dir, "conf/cups-files.conf"),
    [
      `User ${root ? "lp" : process.env.USER}`,
      `Group ${root ? "lp" : process.env.USER}`,
      "SystemGroup root",
      `ServerRoot ${dir}/conf`,
      `RequestRoot ${dir}/spool`,
      `TempDir ${dir}/spool/tmp`,
      `CacheDir ${dir}/cache`,
      `StateDir ${dir}/state`,
      `ErrorLog ${dir}/log/error_log`,
      `AccessLog ${dir}/log/access_log`,
      `PageLog ${dir}/log/page_log`,
      `Printcap ${dir}/state/printcap`,
      "FileDevice No",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(dir, "conf/cupsd.conf"),
    [
      "LogLevel info",
      `Listen 127.0.0.1:${port}`,
      "Browsing No",
      "BrowseLocalProtocols none",
      "WebInterface No",
      "DefaultAuthType None",
      "ErrorPolicy abort-job",
      "IdleExitTimeout 0",
      "<Location />",
      "  Order allow,deny",
      "  Allow 127.0.0.1",
      "</Location>",
      "<Policy default>",
      "  <Limit All>",
      "    Order deny,allow",
      "  </Limit>",
      "</Policy>",
      "",
    ].join("\n"),
  );
  const cupsd = spawn(
    "/usr/sbin/cupsd",
    ["-f", "-c", join(dir, "conf/cupsd.conf"), "-s", join(dir, "conf/cups-files.conf")],
    { stdio: "ignore" },
  );
  const deadline = Date.now() + 10000;
  while (!(await canConnect(port))) {
    if (cupsd.exitCode !== null || Date.now() > deadline) {
      const log = readFileSync(join(dir, "log/error_log"), "utf8");
      throw new Error(`cupsd did not start:\n${log}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  const server = `127.0.0.1:${port}`;
  const tool = (name, args) => {
    const result = spawnSync(name, ["-h", server, ...args], { encoding: "utf8" });
    if (result.status !== 0) throw new Error(`${name} ${args.join(" ")}: ${result.stderr}`);
    return result.stdout;
  };
  return {
    server,
    /** A raw queue whose device is the given socket URI. */
    addQueue(name, uri, description = name) {
      tool("/usr/sbin/lpadmin", ["-p", name, "-E", "-v", uri, "-m", "raw", "-D", description]);
    },
    reject(name) {
      tool("/usr/sbin/cupsreject", [name]);
    },
    remove(name) {
      tool("/usr/sbin/lpadmin", ["-x", name]);
    },
    /** The ids of the jobs the scheduler still holds (not completed, cancelled or aborted). */
    pendingJobs() {
      return tool("/usr/bin/lpstat", ["-o"])
        .split("\n")
        .filter((line) => line.trim() !== "")
        .map((line) => line.split(/\s+/)[0]);
    },
    /** Stops the scheduler where it stands: it still takes connections but answers none. */
    pause() {
      cupsd.kill("SIGSTOP");
    },
    resume() {
      cupsd.kill("SIGCONT");
    },
    stop() {
      return new Promise((resolve) => {
        cupsd.once("exit", () => {
          rmSync(dir, { recursive: true, force: true });
          resolve();
        });
        cupsd.kill();
        // A paused scheduler would hold the signal until it runs again.
        cupsd.kill("SIGCONT");
      });
    },
  };
}

/**
 * Launches the application on an empty document in `folder`, printing through `cups` with
 * `printerName` as the printer it used last; resolves once the document's column shows.
 */
export async function launchPrintingTo(cups, printerName, folder) {
  delete process.env.LPDEST;
  delete process.env.PRINTER;
  const home = join(folder, "home");
  mkdirSync(join(home, "data", "com.vintrel"), { recursive: true });
  writeFileSync(
    join(home, "data", "com.vintrel", "configuration.json"),
    JSON.stringify({ lastPrinter: { value: printerName } }),
  );
  // An empty document named at launch: its column shows once the page listens for documents.
  const empty = join(folder, "empty.vrl");
  writeFileSync(empty, "[]");
  const app = await launch({ args: [empty], home, env: { CUPS_SERVER: cups.server } });
  await waitForPage(app.browser);
  await (await app.browser.$("button*=Create a new item")).waitForDisplayed({ timeout: 15000 });
  return app;
}
