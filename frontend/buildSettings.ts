// What the page is built with, besides its sources: the DSN of its error-reporting project and
// the build's release identifier. The native build writes them to a file and names it in
// VINTREL_PAGE_SETTINGS, so that one setting there feeds both halves and a change rebuilds the
// page; started without it (the dev server, the tests), the page gets no DSN and the checkout's
// commit.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

export interface PageBuildSettings {
  /** Where the page's error reports go; empty: nowhere. */
  sentryDsn: string;
  /** 40 lower-case hexadecimal characters. */
  release: string;
}

const RELEASE_FORM = /^[0-9a-f]{40}$/;

function checkoutCommit(): string {
  try {
    return execFileSync("git", ["rev-parse", "HEAD"], {
      cwd: import.meta.dirname,
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    }).trim();
  } catch {
    // Not a checkout: the page is built for trying out only, with no reports to tell apart.
    return "0".repeat(40);
  }
}

function readSettingsFile(path: string): PageBuildSettings {
  const settings = JSON.parse(readFileSync(path, "utf8")) as Partial<PageBuildSettings>;
  const { sentryDsn, release } = settings;
  if (typeof sentryDsn !== "string" || typeof release !== "string" || !RELEASE_FORM.test(release))
    throw new Error(`${path} does not hold the page's build settings`);
  return { sentryDsn, release };
}

export function pageBuildSettings(): PageBuildSettings {
  const file = process.env.VINTREL_PAGE_SETTINGS;
  if (file) return readSettingsFile(file);
  return { sentryDsn: "", release: checkoutCommit() };
}

/** The settings as the page's script reads them, in `import.meta.env`. */
export function pageDefines(settings: PageBuildSettings = pageBuildSettings()) {
  return {
    "import.meta.env.VINTREL_SENTRY_DSN": JSON.stringify(settings.sentryDsn),
    "import.meta.env.VINTREL_RELEASE": JSON.stringify(settings.release),
  };
}
