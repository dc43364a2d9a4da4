import { chromium, type Browser, type Page } from "@playwright/test";
import { resolve } from "node:path";
import { createServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll, bench, describe } from "vitest";

// Tickets are drawn on a real canvas, so the runs happen in Debian's Chromium against the dev
// server; each task answers the time it took inside the page. The figures are the ratios printed
// at the end: drawing and encoding against drawing only, the encoder's share of the drawing time
// (goal: at most 20 %), encoding against a plain copy of the job's bytes, and the receipt-printer
// encoder's share for comparison.

const TICKETS = 100;
const frontend = resolve(import.meta.dirname, "..");
const pageModule = "/@fs" + resolve(frontend, "bench/printPage.ts");

type PageModule = typeof import("./printPage");
type BenchWindow = { printBench: PageModule };

let server: ViteDevServer;
let browser: Browser;
let page: Page;
const times: Record<string, number[]> = {
  draw: [],
  drawAndEncode: [],
  encode: [],
  library: [],
  copy: [],
};

async function loadPageModule(): Promise<void> {
  // The dev server may bundle the modules on first use and reload the page once.
  for (let attempt = 1; ; attempt += 1) {
    try {
      // A text, so that the test runner's module transform leaves the page's import alone.
      await page.evaluate(`import(${JSON.stringify(pageModule)}).then(async (module) => {
        await module.prepare(${TICKETS});
        window.printBench = module;
      })`);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
      await page.reload();
    }
  }
}

beforeAll(async () => {
  server = await createServer({
    configFile: resolve(frontend, "vite.config.ts"),
    server: { port: 0, strictPort: false, host: "127.0.0.1" },
    logLevel: "error",
  });
  await server.listen();
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--no-first-run",
      "--js-flags=--expose-gc",
    ],
  });
  page = await browser.newPage();
  await page.addInitScript(() => {
    Object.defineProperty(window, "vintrel", {
      value: { platform: "linux", desktop: true, invoke: async () => null },
    });
  });
  await page.goto(server.resolvedUrls?.local[0] ?? "");
  await loadPageModule();
}, 120_000);

afterAll(async () => {
  const median = (values: number[]) => values.sort((a, b) => a - b)[values.length >> 1];
  const [draw, drawAndEncode, encode, library, copy] = Object.values(times).map(median);
  const bytes = await page.evaluate(() => (window as unknown as BenchWindow).printBench.jobBytes());
  const percent = (value: number) => `${((100 * value) / draw).toFixed(1)} %`;
  console.log(
    [
      `print, ${TICKETS} tickets, ${bytes} bytes; medians: drawing ${draw.toFixed(0)} ms, encoding ${encode.toFixed(1)} ms`,
      `  drawing and encoding / drawing only: ${(drawAndEncode / draw).toFixed(2)}`,
      `  encoding / drawing: ${percent(encode)} (goal: at most 20 %)`,
      `  encoding / copying the same bytes: ${(encode / copy).toFixed(0)} x`,
      `  the receipt-printer encoder / drawing: ${percent(library)}`,
    ].join("\n"),
  );
  await browser.close();
  await server.close();
});

type Run = "drawOnly" | "drawAndEncode" | "encodeOnly" | "encodeOnlyWithLibrary" | "copyJobBytes";

function inPage(name: keyof typeof times, run: Run) {
  return async () => {
    const elapsed = await page.evaluate(
      (method) => (window as unknown as BenchWindow).printBench[method](),
      run,
    );
    times[name].push(elapsed);
  };
}

describe(`print: ${TICKETS} tickets`, () => {
  const options = { iterations: 10, time: 0 };
  bench("draw only", inPage("draw", "drawOnly"), options);
  bench("draw and encode", inPage("drawAndEncode", "drawAndEncode"), options);
  bench("encode only", inPage("encode", "encodeOnly"), options);
  bench(
    "encode only, receipt-printer encoder",
    inPage("library", "encodeOnlyWithLibrary"),
    options,
  );
  bench("copy the job's bytes", inPage("copy", "copyJobBytes"), options);
});
