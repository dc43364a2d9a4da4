// Documents handed to the real application: on its command line, by a second launch, and the
// framework services the page uses (clipboard, preferences store).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binary, invokeFromPage, launch, waitForPage } from "./harness.mjs";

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
