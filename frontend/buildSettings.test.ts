import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { pageBuildSettings, pageDefines } from "./buildSettings.ts";

const RELEASE = "0123456789abcdef0123456789abcdef01234567";
const DSN = "https://0123456789abcdef0123456789abcdef@ingest.example/1234567890123456";

let folder: string | undefined;

function settingsFile(text: string): string {
  folder ??= mkdtempSync(join(tmpdir(), "vintrel-page-settings-"));
  const path = join(folder, "page_settings.json");
  writeFileSync(path, text);
  return path;
}

afterEach(() => {
  vi.unstubAllEnvs();
  if (folder) rmSync(folder, { recursive: true, force: true });
  folder = undefined;
});

describe("the page's build settings", () => {
  it("are the native build's, stamped into the script's text", () => {
    vi.stubEnv(
      "VINTREL_PAGE_SETTINGS",
      settingsFile(JSON.stringify({ sentryDsn: DSN, release: RELEASE })),
    );
    expect(pageDefines()).toEqual({
      "import.meta.env.VINTREL_SENTRY_DSN": JSON.stringify(DSN),
      "import.meta.env.VINTREL_RELEASE": JSON.stringify(RELEASE),
    });
  });

  it.each([
    ["a release of another length", { sentryDsn: "", release: "abc" }],
    ["a release in capitals", { sentryDsn: "", release: RELEASE.toUpperCase() }],
    ["no DSN", { release: RELEASE }],
  ])("refuse a file with %s", (_, settings) => {
    vi.stubEnv("VINTREL_PAGE_SETTINGS", settingsFile(JSON.stringify(settings)));
    expect(() => pageBuildSettings()).toThrow("does not hold the page's build settings");
  });

  it("without the native build, send nothing and name the checkout's commit", () => {
    vi.stubEnv("VINTREL_PAGE_SETTINGS", "");
    const settings = pageBuildSettings();
    expect(settings.sentryDsn).toBe("");
    expect(settings.release).toMatch(/^[0-9a-f]{40}$/);
  });
});
