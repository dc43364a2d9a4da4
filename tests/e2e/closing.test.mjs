// Closing the real application never drops a change: the window manager's close, the page's
// window.close() and SIGTERM each leave the last edit in the file; and a document opened again
// while its save is still being written shows, and keeps, the newest text.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import {
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { open } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  activateWindow,
  alive,
  binary,
  firstColumnTexts,
  homeEnv,
  launch,
  mouseClick,
  startWindowManager,
  until,
  waitForPage,
} from "./harness.mjs";
import { itemRecord, outlineDocument, topLevelTexts } from "./outlineDocument.mjs";

const STAMP = "2026-02-11T08:00:00.000Z";

/**
 * Lets a save blocked on the named pipe at `path` go on, if there is one. The reader replaces the
 * shell, so that the time limit ends the reader itself when no writer ever comes.
 */
function releasePipe(path) {
  spawnSync("sh", ["-c", `[ -p "$0" ] && exec cat "$0" >/dev/null`, path], { timeout: 5000 });
}

/** A document of top-level items with the given texts, in that order. */
function documentOf(texts) {
  return JSON.stringify(
    texts.map((text, i) =>
      itemRecord({
        id: `close${String(i).padStart(19, "0")}`,
        position: `a${String(i).padStart(5, "0")}`,
        text,
        stamp: STAMP,
      }),
    ),
  );
}

/** The process of the launch whose data folder is `home`'s. */
function applicationPid(home) {
  const program = realpathSync(binary);
  const data = `XDG_DATA_HOME=${join(home, "data")}`;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== program) continue;
      if (readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(data)) {
        return Number(entry);
      }
    } catch {
      // ended while we looked, or not ours to read
    }
  }
  throw new Error(`no Vintrel process runs with ${data}`);
}

async function endsOnItsOwn(pid, timeout) {
  await until(
    () => !alive(pid),
    () => `Vintrel (${pid}) is still running`,
    timeout,
  );
}

const logOf = (home) => readFileSync(join(home, "state", "com.vintrel", "Vintrel.log"), "utf8");

/** Asserts that the launch's log holds each of `lines`. */
function assertLogged(home, lines) {
  const log = logOf(home);
  for (const line of lines) assert.ok(log.includes(line), `the log lacks ${line}`);
}

/** Waits until the launch's log holds `line`, `count` times or more. */
async function logged(home, line, count = 1) {
  await until(
    () => logOf(home).split(line).length > count,
    () => `the log lacks ${line} (${count}×)`,
    60000,
  );
}

/** Reads a named pipe at about `perSecond` bytes a second, as a disk that takes its time. */
async function drainSlowly(path, perSecond) {
  const chunk = 64 * 1024;
  const pipe = await open(path, "r");
  try {
    const buffer = Buffer.alloc(chunk);
    let read = 0;
    for (;;) {
      const { bytesRead } = await pipe.read(buffer, 0, chunk, null);
      if (bytesRead === 0) return read;
      read += bytesRead;
      await new Promise((resolve) => setTimeout(resolve, (bytesRead * 1000) / perSecond));
    }
  } finally {
    await pipe.close();
  }
}

async function showsRows(browser, expected, message) {
  let last;
  await until(
    async () =>
      JSON.stringify((last = await firstColumnTexts(browser))) === JSON.stringify(expected),
    () => `${message}: the first column shows ${JSON.stringify(last)}`,
  );
}

/** Waits until the first column begins with these rows; a large document takes its time. */
async function showsFirstRows(browser, expected, message) {
  let last;
  await until(
    async () =>
      JSON.stringify((last = (await firstColumnTexts(browser)).slice(0, expected.length))) ===
      JSON.stringify(expected),
    () => `${message}: the first column begins with ${JSON.stringify(last)}`,
    60000,
  );
}

const milkAndBread = (browser) => showsRows(browser, ["Milk", "Bread"], "after the launch");

/**
 * Launches Vintrel on `file` and waits until `shown(browser)` has found the document shown; answers
 * the launch and the application's process id. A launch that fails to show it is closed again.
 */
async function launchOn(file, shown) {
  const app = await launch({ args: [file] });
  try {
    await waitForPage(app.browser);
    const pid = applicationPid(app.home);
    await shown(app.browser);
    return { app, pid };
  } catch (error) {
    await app.close();
    throw error;
  }
}

/**
 * Puts the caret at the end of a row's text and types `suffix`, leaving the editor open. The
 * driver drops the second of two equal keys in a row, so suffixes avoid doubled letters.
 */
async function typeIntoRow(browser, text, suffix) {
  const row = await browser.$(
    `//*[contains(@class,"item-container")]//*[contains(@class,"editor")][.="${text}"]`,
  );
  await row.waitForDisplayed({ timeout: 15000 });
  await row.click();
  await browser.keys("Enter");
  await until(
    () => browser.execute(() => document.activeElement?.isContentEditable === true),
    () => "the row's editor did not take the focus",
  );
  await browser.keys("End");
  await browser.keys(suffix);
  await until(
    () => browser.execute((t) => document.activeElement?.textContent === t, text + suffix),
    () => "the typed text did not reach the editor",
  );
}

describe("closing the window", () => {
  const docs = mkdtempSync(join(tmpdir(), "vintrel-close-"));
  let manager;

  before(async () => {
    manager = await startWindowManager();
  });
  after(() => {
    manager?.kill();
    rmSync(docs, { recursive: true, force: true });
  });

  /** Launches Vintrel with a document of `texts`, types into it, closes it, and reads the file. */
  async function edited(name, texts, edit, close) {
    const file = join(docs, name);
    writeFileSync(file, documentOf(texts));
    const { app, pid } = await launchOn(file, (browser) =>
      showsFirstRows(browser, texts.slice(0, 2), "after the launch"),
    );
    try {
      activateWindow();
      await edit(app.browser);
      await close(app.browser, pid);
      await endsOnItsOwn(pid);
      return topLevelTexts(file);
    } finally {
      await app.close();
    }
  }

  const roads = [
    ["by the window manager", () => execFileSync("xdotool", ["key", "alt+F4"])],
    [
      "by the page's window.close()",
      // The driver may lose the window before it hears back.
      (browser) => browser.execute(() => window.close()).catch(() => undefined),
    ],
    ["by SIGTERM", (_browser, pid) => process.kill(pid, "SIGTERM")],
  ];

  for (const [road, close] of roads) {
    it(`keeps the text typed into the open editor when closed ${road}`, async () => {
      const texts = await edited(
        "typed.vrl",
        ["Milk", "Bread"],
        (browser) => typeIntoRow(browser, "Milk", "Za"),
        close,
      );
      assert.deepEqual(texts, ["MilkZa", "Bread"]);
    });
  }

  it("keeps a commit on a 3,000-item document followed at once by a close", async () => {
    const texts = await edited(
      "large.vrl",
      Array.from({ length: 3000 }, (_, i) => `Task ${i}`),
      (browser) => typeIntoRow(browser, "Task 0", " now"),
      // Escape commits, and the window manager's close follows within the same instant.
      () => execFileSync("xdotool", ["key", "Escape", "alt+F4"]),
    );
    assert.deepEqual(texts?.slice(0, 2), ["Task 0 now", "Task 1"]);
  });

  // The first save after an open writes the records not yet written ahead a slice per task; the
  // close must wait for that text as for a write already under way.
  it("keeps a check mark set as soon as 100,000 items show, with the close in the same instant", async () => {
    const file = join(docs, "large.vrl");
    writeFileSync(file, outlineDocument(100000));
    const app = await launch({ args: [file] });
    try {
      const { browser } = app;
      await waitForPage(browser);
      const pid = applicationPid(app.home);
      const folder = await browser.$(`.item[data-id="${outlineDocument.idOf(1)}"]`);
      await folder.waitForDisplayed({ timeout: 60000 });
      activateWindow();
      await folder.click();
      execFileSync("xdotool", ["key", "space", "alt+F4"]);
      await endsOnItsOwn(pid);
      const records = JSON.parse(readFileSync(file, "utf8"));
      assert.equal(records.length, 100000);
      // The second folder, not done before, and every third item as the document had them.
      assert.equal(records[1].finished, true);
      assert.equal(records.filter((record) => record.finished).length, 33334 + 1);
    } finally {
      await app.close();
    }
  });

  describe("on a full disk", () => {
    const disk = join(docs, "disk");
    const filler = join(disk, "filler");
    const file = join(disk, "plan.vrl");
    const original = documentOf(["Milk", "Bread"]);
    const full = "Unable to write to temporary file: No space left on device (os error 28)";
    const failedWrite = `[ERROR] ❌ ATOMIC_WRITE - ${full}`;
    const saved = "[INFO] ✅ APP - The page has saved its changes";

    // The suite runs with mounts of its own; where it may not mount, these cases cannot be made.
    let mounted = false;
    before(() => {
      execFileSync("mkdir", ["-p", disk]);
      try {
        execFileSync("mount", ["-t", "tmpfs", "-o", "size=256k", "tmpfs", disk], {
          stdio: "ignore",
        });
        mounted = true;
      } catch {
        mounted = false;
      }
    });
    after(() => {
      if (mounted) execFileSync("umount", [disk]);
    });

    const fill = () => spawnSync("sh", ["-c", 'exec cat /dev/zero > "$0"', filler]);
    const free = () => rmSync(filler, { force: true });

    /** Launches on the small disk, fills it and makes an edit whose save fails, as the toast says. */
    async function failedEdit() {
      free();
      writeFileSync(file, original);
      const { app, pid } = await launchOn(file, milkAndBread);
      activateWindow();
      fill();
      await typeIntoRow(app.browser, "Milk", "Za");
      await app.browser.keys("Escape");
      await (
        await app.browser.$('//*[contains(text(),"saved again with the next change")]')
      ).waitForDisplayed({
        timeout: 15000,
      });
      assert.equal(readFileSync(file, "utf8"), original);
      return { app, pid };
    }

    const dialog = (browser) => browser.$(".unsaved-changes-dialog");
    async function choose(browser, label) {
      const button = await browser.$(
        `//*[contains(@class,"unsaved-changes-dialog")]//button[.="${label}"]`,
      );
      await button.waitForDisplayed({ timeout: 15000 });
      await mouseClick(browser, button);
    }

    it("saves the failed edit again when the window closes once space has come back", async (t) => {
      if (!mounted) return t.skip("no small disk can be mounted here");
      const { app, pid } = await failedEdit();
      try {
        free();
        execFileSync("xdotool", ["key", "alt+F4"]);
        await endsOnItsOwn(pid);
        assert.deepEqual(topLevelTexts(file), ["MilkZa", "Bread"]);
        assertLogged(app.home, [saved]);
      } finally {
        await app.close();
      }
    });

    it("asks while the disk stays full: keep the window, try again, close without saving", async (t) => {
      if (!mounted) return t.skip("no small disk can be mounted here");
      const { app, pid } = await failedEdit();
      const { browser, home } = app;
      const failures = () => logOf(home).split(failedWrite).length - 1;
      try {
        execFileSync("xdotool", ["key", "alt+F4"]);
        await (await dialog(browser)).waitForDisplayed({ timeout: 30000 });
        assert.equal(
          await (await browser.$(".unsaved-changes-dialog h2")).getText(),
          "The document could not be saved",
        );
        assert.equal(
          await (await browser.$(".unsaved-changes-dialog p")).getText(),
          "The disk is full. Your latest changes to plan.vrl are not in the file yet.",
        );

        await choose(browser, "Keep the window open");
        await logged(
          home,
          "[INFO] ↩️ APP - Closing called off: the user keeps the window, changes unsaved",
        );
        await (await dialog(browser)).waitForDisplayed({ reverse: true, timeout: 15000 });
        assert.ok(alive(pid));
        await showsRows(browser, ["MilkZa", "Bread"], "with the window kept");

        execFileSync("xdotool", ["key", "alt+F4"]);
        await (await dialog(browser)).waitForDisplayed({ timeout: 30000 });
        const before = failures();
        await choose(browser, "Try again");
        await until(
          () => failures() > before,
          () => "trying again wrote nothing",
        );
        await (await dialog(browser)).waitForDisplayed({ timeout: 30000 });

        await choose(browser, "Close without saving");
        await endsOnItsOwn(pid);
        assert.equal(readFileSync(file, "utf8"), original);
        const log = logOf(home);
        const dropped = `[WARN] ⚠️ APP - Closing without saving, as the user chose: the changes could not be saved: ${full}`;
        assert.ok(log.includes(dropped), `the log lacks ${dropped}`);
        assert.ok(!log.includes(saved), "the log says the changes were saved");
      } finally {
        await app.close();
      }
    });

    it("retries once on SIGTERM and says the changes are lost when the disk stays full", async (t) => {
      if (!mounted) return t.skip("no small disk can be mounted here");
      const { app, pid } = await failedEdit();
      try {
        const before = logOf(app.home).split(failedWrite).length;
        process.kill(pid, "SIGTERM");
        await endsOnItsOwn(pid);
        const log = logOf(app.home);
        assert.equal(log.split(failedWrite).length, before + 1, "the close did not try once more");
        const lost = `[ERROR] ❌ APP - Closing without the page's changes: they could not be saved: ${full}`;
        assert.ok(log.includes(lost), `the log lacks ${lost}`);
        assert.ok(!log.includes(saved), "the log says the changes were saved");
        assert.equal(readFileSync(file, "utf8"), original);
      } finally {
        await app.close();
      }
    });
  });

  // The temporary file is a named pipe: the write waits for a reader, then goes as fast as the
  // reader takes it, and its flush fails at the end, as a pipe cannot be flushed to a disk; the
  // close tries again, and that write lands.
  for (const [road, close] of [
    ["the window manager", () => execFileSync("xdotool", ["key", "alt+F4"])],
    ["SIGTERM", (pid) => process.kill(pid, "SIGTERM")],
  ]) {
    it(`waits for a slow save, longer than any fixed bound, when closed by ${road}`, async () => {
      const file = join(docs, "slow.vrl");
      const temporary = `${file}.tmp`;
      writeFileSync(file, outlineDocument(12000));
      const app = await launch({ args: [file] });
      try {
        const { browser, home } = app;
        await waitForPage(browser);
        const pid = applicationPid(home);
        const folder = await browser.$(`.item[data-id="${outlineDocument.idOf(1)}"]`);
        await folder.waitForDisplayed({ timeout: 60000 });
        activateWindow();
        execFileSync("mkfifo", [temporary]);
        await folder.click();
        execFileSync("xdotool", ["key", "space"]);
        await logged(home, "[INFO] 💾 ATOMIC_WRITE - Starting atomic write");
        close(pid);
        await logged(home, "[INFO] 🚪 APP - Closing: saving the page's changes first");
        const closed = Date.now();
        // Held longer than the old fixed bound before anything is read, then read slowly.
        await new Promise((resolve) => setTimeout(resolve, 6000));
        assert.ok(alive(pid), "the process ended while its save was held");
        const bytes = await drainSlowly(temporary, 256 * 1024);
        assert.ok(bytes > 2_000_000, `only ${bytes} bytes went through the pipe`);
        await endsOnItsOwn(pid, 60000);
        assert.ok(Date.now() - closed > 15000, "the slow save took less than the bound");
        const records = JSON.parse(readFileSync(file, "utf8"));
        assert.equal(records.length, 12000);
        assert.equal(records[1].finished, true);
        const log = logOf(home);
        assert.ok(!log.includes("cut short"), "the close was cut short");
        assert.ok(log.includes("[INFO] ✅ APP - The page has saved its changes"));
      } finally {
        releasePipe(temporary);
        await app.close();
      }
    });
  }

  it("asks before it drops a save that has stopped, when someone closed the window", async () => {
    const file = join(docs, "stuck.vrl");
    const temporary = `${file}.tmp`;
    const original = documentOf(["Milk", "Bread"]);
    writeFileSync(file, original);
    const { app, pid } = await launchOn(file, milkAndBread);
    try {
      const { browser, home } = app;
      activateWindow();
      execFileSync("mkfifo", [temporary]);
      await typeIntoRow(browser, "Milk", " and tea");
      await browser.keys("Escape");
      execFileSync("xdotool", ["key", "alt+F4"]);
      await logged(home, "[WARN] ⏳ APP - Saving has made no progress for 15 s: asking the user");
      const dialog = await browser.$(".unsaved-changes-dialog p");
      await dialog.waitForDisplayed({ timeout: 15000 });
      assert.equal(
        await dialog.getText(),
        "The disk has stopped answering while the document was being saved. " +
          "Your latest changes to stuck.vrl are not in the file yet.",
      );
      const button = await browser.$(
        '//*[contains(@class,"unsaved-changes-dialog")]//button[.="Close without saving"]',
      );
      await mouseClick(browser, button);
      await endsOnItsOwn(pid);
      assertLogged(home, [
        "[WARN] ⚠️ APP - Closing without saving, as the user chose: the changes could not be saved: saving stopped making progress",
        "[WARN] ⚠️ APP - Closing cut short after 15 s without progress: 1 native task(s) still running",
      ]);
      assert.equal(readFileSync(file, "utf8"), original);
    } finally {
      releasePipe(temporary);
      await app.close();
    }
  });

  it("asks in a window of its own when the page has stopped answering at a close", async () => {
    const file = join(docs, "hung.vrl");
    const original = documentOf(["Milk", "Bread"]);
    writeFileSync(file, original);
    const { app, pid } = await launchOn(file, milkAndBread);
    try {
      const { browser, home } = app;
      activateWindow();
      const shown = "🪟 APPLICATION - Showing and focusing window";
      const before = logOf(home).split(shown).length - 1;
      // The page's thread stops in a loop, once the call that says so has left it.
      void browser
        .execute(() => {
          void window.vintrel.invoke("show_window");
          const end = Date.now() + 45000;
          while (Date.now() < end);
        })
        .catch(() => undefined);
      await logged(home, shown, before + 1);
      execFileSync("xdotool", ["key", "alt+F4"]);
      await logged(
        home,
        "[WARN] ⏳ APP - The page has not answered for 15 s while saving: asking the user",
      );
      const question = execFileSync("xdotool", [
        "search",
        "--sync",
        "--onlyvisible",
        "--name",
        "^Vintrel: unsaved changes$",
      ])
        .toString()
        .trim()
        .split("\n")[0];
      execFileSync("xdotool", ["windowactivate", "--sync", question, "key", "alt+c"]);
      await endsOnItsOwn(pid);
      const dropped =
        "[WARN] ⚠️ APP - Closing without saving, as the user chose: the changes could not be saved: the page stopped answering";
      assertLogged(home, [dropped]);
    } finally {
      await app.close();
    }
  });
});

describe("opening a document again while its save is held", () => {
  const docs = mkdtempSync(join(tmpdir(), "vintrel-close-"));
  const file = join(docs, "plan.vrl");
  const temporary = `${file}.tmp`;
  let app;

  before(async () => {
    writeFileSync(file, documentOf(["Milk", "Bread"]));
    app = await launch({ args: [file] });
    await waitForPage(app.browser);
  });
  after(async () => {
    // Whatever happened, nothing may stay blocked on the pipe.
    releasePipe(temporary);
    await app?.close();
    rmSync(docs, { recursive: true, force: true });
  });

  it("shows and keeps the newest text when a second launch names it", async () => {
    const { browser, home } = app;
    await showsRows(browser, ["Milk", "Bread"], "after the launch");
    // A named pipe where the save writes its temporary file: the save's open waits for a reader,
    // as it would on a disk that is slow to answer.
    execFileSync("mkfifo", [temporary]);
    await typeIntoRow(browser, "Milk", " and tea");
    await browser.keys("Escape");
    await typeIntoRow(browser, "Bread", " buns");
    await browser.keys("Escape");

    const second = spawnSync(binary, [file], {
      env: homeEnv(home),
      timeout: 10000,
    });
    assert.equal(second.status, 0, `the second launch ended with ${second.status}`);
    // The open has begun once the document it closes has left the window.
    let shown;
    await until(
      async () =>
        JSON.stringify((shown = await firstColumnTexts(browser))) !==
        '["Milk and tea","Bread buns"]',
      () => `the window still shows ${JSON.stringify(shown)}`,
    );

    const held = spawnSync("cat", [temporary], { encoding: "utf8", timeout: 10000 });
    assert.equal(held.status, 0, "the held save did not reach the pipe");
    assert.match(held.stdout, /Milk and tea/);

    await showsRows(browser, ["Milk and tea", "Bread buns"], "after the held save");
    assert.deepEqual(topLevelTexts(file), ["Milk and tea", "Bread buns"]);
    await typeIntoRow(browser, "Milk and tea", " now");
    await browser.keys("Escape");
    await until(
      () => JSON.stringify(topLevelTexts(file)) === '["Milk and tea now","Bread buns"]',
      () => `the file holds ${JSON.stringify(topLevelTexts(file))}`,
    );
  });
});

describe("a close whose save has stopped", () => {
  const docs = mkdtempSync(join(tmpdir(), "vintrel-close-"));
  const file = join(docs, "plan.vrl");
  const temporary = `${file}.tmp`;

  after(() => {
    releasePipe(temporary);
    rmSync(docs, { recursive: true, force: true });
  });

  it("ends once it has made no progress for its bound, says what it cut short, leaves the file whole", async () => {
    const original = documentOf(["Milk", "Bread"]);
    writeFileSync(file, original);
    const { app, pid } = await launchOn(file, milkAndBread);
    try {
      execFileSync("mkfifo", [temporary]);
      await typeIntoRow(app.browser, "Milk", " and tea");
      await app.browser.keys("Escape");
      process.kill(pid, "SIGTERM");
      await endsOnItsOwn(pid, 60000);
      assertLogged(app.home, [
        "[WARN] ⚠️ APP - Closing cut short after 15 s without progress: the page had not finished saving",
        "[WARN] ⚠️ APP - Closing cut short after 15 s without progress: 1 native task(s) still running",
      ]);
      assert.equal(readFileSync(file, "utf8"), original);
    } finally {
      await app.close();
    }
  });
});
