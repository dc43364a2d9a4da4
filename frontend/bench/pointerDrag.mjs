/* global console, window */
// Renders of the rows per pointer move while a drag runs over a column of 1,000 rows, against the
// number of rows whose state changed at that move (the goal: no more renders than that).
// Prints the figure; asserts nothing.
//   node bench/pointerDrag.mjs            (from frontend/; it builds its own page)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { build, preview } from "vite";

const here = import.meta.dirname;
const outDir = mkdtempSync(join(tmpdir(), "vintrel-drag-bench-"));

const config = {
  root: join(here, "pointerDrag"),
  publicDir: resolve(here, "../../assets/public"),
  plugins: [react(), tailwindcss()],
  logLevel: "warn",
  build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
};

await build({ ...config, mode: "production" });
const server = await preview({ ...config, preview: { port: 0, host: "127.0.0.1" } });
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.resolvedUrls.local[0]);
  await page.waitForFunction(() => window.dragBench !== undefined);
  await page.waitForSelector(".item-container");
  const { moves, rowRenders, rowsChanged } = await page.evaluate(() => window.dragBench.run());
  const renders = rowRenders / moves;
  const changed = rowsChanged / moves;
  console.log(
    `drag over 1,000 rows: ${renders.toFixed(2)} row renders per pointer move, ` +
      `${(renders / changed).toFixed(2)}x the rows whose state changed ` +
      `(${changed.toFixed(2)} per move, ${moves} moves)`,
  );
} finally {
  await browser.close();
  await new Promise((done) => server.httpServer.close(done));
  rmSync(outDir, { recursive: true, force: true });
}
