// The real application: start-up, the embedded page, the bridge and the log.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launch, waitForPage } from "./harness.mjs";

function logLines(home) {
  return readFileSync(join(home, "state", "com.vintrel", "Vintrel.log"), "utf8").split("\n");
}

describe("a plain launch", () => {
  let app;
  before(async () => {
    app = await launch();
    await waitForPage(app.browser);
  });
  after(async () => app?.close());

  it("serves the page from the embedded assets", async () => {
    const { browser } = app;
    assert.match(await browser.getUrl(), /^vintrel:\/\/localhost\/(index\.html)?$/);
    assert.equal(await browser.getTitle(), "Draftel");
    const background = await browser.execute(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, "rgb(27, 29, 33)");
    // The fonts the stylesheets name load from their files.
    const fonts = await browser.executeAsync((done) => {
      const faces = ['300 16px "Font Awesome 6 Pro"', "16px InterVariable"];
      Promise.all(faces.map((face) => document.fonts.load(face))).then(
        (loaded) => done(loaded.map((list) => list.map((font) => font.status))),
        (error) => done(String(error)),
      );
    });
    assert.deepEqual(fonts, [["loaded"], ["loaded"]]);
  });

  it("shows the window only when the page asks for it", async () => {
    const { browser, home } = app;
    assert.deepEqual(await invokeFromPage(browser, "show_window"), { ok: true, value: null });
    const lines = logLines(home).map((l) => l.replace(/^\[[^\]]*\]\[[^\]]*\]/, ""));
    const setupDone = lines.indexOf(
      "[vintrel_lib::app][INFO] 🏁 APP - Setup completed successfully",
    );
    const firstShow = lines.indexOf(
      "[vintrel_lib::commands::application][DEBUG] 🪟 APPLICATION - Showing and focusing window",
    );
    assert.ok(
      setupDone >= 0 && firstShow > setupDone,
      "the window is shown after setup, on request",
    );
    assert.equal(await browser.execute(() => document.visibilityState), "visible");
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    assert.match(tree, /"Vintrel"/);
  });

  it("answers a bridge round trip and rejects an unknown command with its text", async () => {
    const { browser } = app;
    assert.deepEqual(await invokeFromPage(browser, "get_startup_file"), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(browser, "Show_Window"), {
      ok: false,
      reason: "Command Show_Window not found",
    });
    assert.deepEqual(await invokeFromPage(browser, "plugin:window|show"), {
      ok: false,
      reason: "Command plugin:window|show not allowed by ACL",
    });
  });

  it("replaces a file on disk through atomic_write", async () => {
    const dir = mkdtempSync(join(tmpdir(), "vintrel-doc-"));
    const file = join(dir, "plan.vrl");
    writeFileSync(file, "old");
    const content = '[{"text":"été"}]';
    assert.deepEqual(
      await invokeFromPage(app.browser, "atomic_write", { filePath: file, content }),
      {
        ok: true,
        value: null,
      },
    );
    assert.equal(readFileSync(file, "utf8"), content);
    assert.throws(() => statSync(`${file}.tmp`));
  });

  it("writes the setup lines to the log file in order", () => {
    const lines = logLines(app.home);
    const messages = lines.map((l) => l.replace(/^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]/, ""));
    const expected = [
      "[vintrel_lib::app][INFO] Setup",
      "[vintrel_lib::app][INFO] 🚀 APP - Application setup phase",
      "[vintrel_lib::app][INFO] 🍎 APP - macOS configuration",
      "[vintrel_lib::app][INFO] 🏁 APP - Setup completed successfully",
    ];
    const positions = expected.map((line) => messages.indexOf(line));
    assert.ok(
      positions.every((p) => p >= 0),
      `missing setup lines in:\n${lines.join("\n")}`,
    );
    assert.deepEqual(
      [...positions].sort((a, b) => a - b),
      positions,
    );
    assert.match(
      lines[0],
      /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[a-z_:]+\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\] /,
    );
  });
});

describe("the bridge's own page", () => {
  let app;
  before(async () => {
    app = await launch();
    await waitForPage(app.browser);
  });
  after(async () => app?.close());

  it("refuses to navigate the window away from our origin", async () => {
    const { browser } = app;
    // A page that answers, so that a navigation let through would land there.
    const requests = [];
    const elsewhere = createServer((request, response) => {
      requests.push(request.url);
      response.end("<p>elsewhere</p>");
    });
    await new Promise((resolve) => elsewhere.listen(0, "127.0.0.1", resolve));
    try {
      const target = `http://127.0.0.1:${elsewhere.address().port}/elsewhere`;
      // The navigation starts in a task of its own, due at once; a call made once an earlier call
      // has come back follows it to the host over the same connection, so its answer comes after
      // the host's decision, and a load let through has begun by then. The driver's next command
      // waits for such a load.
      const answered = await browser.executeAsync((target, done) => {
        window.location.href = target;
        const call = () => window.vintrel.invoke("get_startup_file");
        call()
          .then(call)
          .then(() => done("answered"));
      }, target);
      assert.equal(answered, "answered");
      assert.match(await browser.getUrl(), /^vintrel:\/\/localhost\//);
      assert.deepEqual(await invokeFromPage(browser, "get_startup_file"), {
        ok: true,
        value: null,
      });
      assert.deepEqual(requests, []);
    } finally {
      elsewhere.closeAllConnections();
      await new Promise((resolve) => elsewhere.close(resolve));
    }
  });

  it("answers no call from a frame inside the page", async () => {
    const { browser } = app;
    const answer = await browser.executeAsync((done) => {
      // A frame gets no bridge script; even the raw handler must not answer it.
      const frame = document.createElement("iframe");
      document.body.appendChild(frame);
      const handler = frame.contentWindow.webkit?.messageHandlers?.vintrel;
      if (!handler) return done("no handler");
      handler
        .postMessage({ name: "get_startup_file", args: {} })
        .then((reply) => done(reply.ok ? "answered" : `refused: ${reply.error}`))
        .catch((e) => done(`rejected: ${e}`));
    });
    assert.ok(answer !== "answered", answer);
    assert.equal(
      await browser.execute(() => typeof document.querySelector("iframe").contentWindow.vintrel),
      "undefined",
    );
  });
});
