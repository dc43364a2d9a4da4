// Builds one of the benchmark pages in production mode, serves it on 127.0.0.1 and opens it in
// Debian's Chromium. Returns { page, close }.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { build, preview } from "vite";

const here = import.meta.dirname;

export async function openBenchPage(folder, viewport) {
  const outDir = mkdtempSync(join(tmpdir(), `vintrel-${folder}-bench-`));
  const config = {
    root: join(here, folder),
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
  const close = async () => {
    await browser.close();
    await new Promise((done) => server.httpServer.close(done));
    rmSync(outDir, { recursive: true, force: true });
  };
  try {
    const page = await browser.newPage({ viewport });
    await page.goto(server.resolvedUrls.local[0]);
    return { page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
