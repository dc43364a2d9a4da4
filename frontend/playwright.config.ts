import { defineConfig } from "@playwright/test";

const port = Number(process.env.VINTREL_PLAYWRIGHT_PORT ?? 4173);

// The views in Debian's Chromium against the Vite dev server of the real page, with the native
// side replaced by the fake bridge of e2e/fakeBridge.ts.
export default defineConfig({
  testDir: "e2e",
  testMatch: "**/*.browser.ts",
  fullyParallel: true,
  workers: process.env.CI ? 2 : undefined,
  retries: 0,
  // Generous, so that a small or loaded machine does not fail a test by its clock.
  timeout: 60_000,
  expect: { timeout: 15_000 },
  reporter: [["list"]],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--disable-quic",
      ],
    },
  },
  webServer: {
    command: `npx vite --port ${port} --strictPort --host 127.0.0.1`,
    url: `http://127.0.0.1:${port}/`,
    reuseExistingServer: false,
    timeout: 60_000,
  },
});
