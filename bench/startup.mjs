// Start-up as a user waits for it: Vintrel against a bare WebKitGTK window, measured alternately
// in one run, every launch watched from outside by startup_probe in the same way:
// - launch to the window shown at the page's request, without a document;
// - launch to the first drawn content with a 10,000-item document, against the bare window
//   loading a static copy of the same first column (same markup, stylesheets and fonts): the
//   moment the screen first shows the rows' texts as they finally stand;
// - memory (PSS of the program and WebKit's processes) once the screen has settled, with no
//   document and with the 10,000 items, against the bare window's one-line page.
// Prints the ratio of the medians; asserts nothing.
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { execFile } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { FOLDERS, outlineDocument } from "../tests/e2e/outlineDocument.mjs";
import { benchRounds, median } from "./lib.mjs";

const [vintrel, reference, probe, dist] = process.argv.slice(2);
if (!dist) {
  throw new Error(
    "usage: node bench/startup.mjs <vintrel> <startup_reference> <startup_probe> <dist>",
  );
}
process.env.VINTREL_BINARY = vintrel;
const { launch, waitForPage } = await import("../tests/e2e/harness.mjs");

const rounds = benchRounds(7);
const ITEMS = 10000;
const SHOWN = { vintrel: "Window shown and focused successfully", reference: "shown" };
// How long the screen must stay unchanged before a launch counts as settled.
const SETTLE_MS = "2000";

const work = mkdtempSync(join(tmpdir(), "vintrel-bench-startup-"));
const documentPath = join(work, "items.vrl");
writeFileSync(documentPath, outlineDocument(ITEMS));

// Copies what Vintrel draws of the document's first column into a static page beside the front
// end's stylesheets and fonts, and finds where on the screen the rows' texts are.
async function staticFirstColumn() {
  const app = await launch({ args: [documentPath] });
  try {
    const { browser } = app;
    await waitForPage(browser);
    await browser.waitUntil(
      () =>
        browser.execute(
          (rows) => document.querySelectorAll(".column .item-container").length === rows,
          FOLDERS,
        ),
      { timeout: 60000, interval: 100 },
    );
    const snapshot = await browser.executeAsync((done) => {
      document.fonts.ready.then(() => {
        const page = document.documentElement.cloneNode(true);
        for (const script of page.querySelectorAll("script")) script.remove();
        // The rows' texts inside the window; the check boxes and progress circles beside them
        // are left out, as the circles animate up to their value.
        const texts = [...document.querySelectorAll(".column .editor")]
          .map((editor) => editor.getBoundingClientRect())
          .filter((box) => box.top >= 0 && box.bottom <= window.innerHeight && box.width > 0);
        const left = Math.ceil(Math.min(...texts.map((box) => box.left)));
        const top = Math.ceil(texts[0].top);
        const right = Math.floor(Math.max(...texts.map((box) => box.right)));
        const bottom = Math.floor(texts[texts.length - 1].bottom);
        const x = window.screenX + (window.outerWidth - window.innerWidth);
        const y = window.screenY + (window.outerHeight - window.innerHeight);
        done({
          html: "<!doctype html>\n" + page.outerHTML,
          region: [x + left, y + top, right - left, bottom - top].join(","),
        });
      });
    });
    const folder = join(work, "static");
    cpSync(dist, folder, { recursive: true });
    // The page asks for its window as Vintrel's does, once its content is in place.
    const ready = "<script>window.webkit.messageHandlers.ready.postMessage(1)</script>";
    writeFileSync(join(folder, "index.html"), snapshot.html.replace("</body>", `${ready}</body>`));
    return { folder, region: snapshot.region };
  } finally {
    await app.close();
  }
}

const run = promisify(execFile);

/**
 * One launch under the probe, with data, state and configuration folders of its own (the user's
 * caches, such as the font cache, stay as a user has them):
 * { shownMs, contentMs, pssKiB, cpuMsAtShown }.
 */
async function probeLaunch(marker, region, program, ...args) {
  const home = mkdtempSync(join(work, "home-"));
  const env = {
    ...process.env,
    XDG_DATA_HOME: join(home, "data"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CONFIG_HOME: join(home, "config"),
  };
  const options = ["--marker", marker, "--settle", SETTLE_MS];
  if (region) options.push("--region", region);
  try {
    const { stdout } = await run(probe, [...options, "--", program, ...args], { env });
    return JSON.parse(stdout);
  } catch (error) {
    throw new Error(`${program} under the probe: ${error.stdout || error.message}`);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const ratio = (ours, base) => (median(ours) / median(base)).toFixed(2);
const ms = (xs) => `${median(xs).toFixed(0)} ms`;
const mib = (xs) => `${(median(xs) / 1024).toFixed(0)} MiB`;

try {
  const page = await staticFirstColumn();
  const runs = { bare: [], empty: [], copy: [], full: [] };
  for (let i = 0; i < rounds; i++) {
    runs.bare.push(await probeLaunch(SHOWN.reference, null, reference));
    runs.empty.push(await probeLaunch(SHOWN.vintrel, null, vintrel));
    runs.copy.push(await probeLaunch(SHOWN.reference, page.region, reference, page.folder));
    runs.full.push(await probeLaunch(SHOWN.vintrel, page.region, vintrel, documentPath));
  }
  const field = (name, key) => runs[name].map((r) => r[key]);
  const shown = [field("empty", "shownMs"), field("bare", "shownMs")];
  const content = [field("full", "contentMs"), field("copy", "contentMs")];
  const empty = [field("empty", "pssKiB"), field("bare", "pssKiB")];
  const full = [field("full", "pssKiB"), field("bare", "pssKiB")];
  console.log(
    `start-up to window shown: vintrel ${ms(shown[0])}, bare webview ${ms(shown[1])}, ratio ${ratio(...shown)}`,
  );
  const cpu = [field("empty", "cpuMsAtShown"), field("bare", "cpuMsAtShown")];
  console.log(
    `processor time of all processes until the window is shown: vintrel ${ms(cpu[0])}, bare webview ${ms(cpu[1])}, ratio ${ratio(...cpu)}`,
  );
  console.log(
    `launch to first drawn content, ${ITEMS} items: vintrel ${ms(content[0])}, bare webview with the same first column ${ms(content[1])}, ratio ${ratio(...content)}`,
  );
  console.log(
    `memory (PSS) without a document: vintrel ${mib(empty[0])}, bare webview ${mib(empty[1])}, ratio ${ratio(...empty)}`,
  );
  console.log(
    `memory (PSS) with ${ITEMS} items: vintrel ${mib(full[0])}, bare webview ${mib(full[1])}, ratio ${ratio(...full)} (against the static first column ${mib(field("copy", "pssKiB"))}: ${ratio(full[0], field("copy", "pssKiB"))})`,
  );
} finally {
  rmSync(work, { recursive: true, force: true });
}
