// The release host publishes one manifest per target; these names must match its file names and
// the native updater's default target.
const TARGETS = new Map<string, string>([
  ["windows", "windows-x86_64"],
  ["linux", "linux-x86_64"],
]);

const DEFAULT_TARGET = "darwin-universal";

/** The update target for an operating-system platform value of the host. */
export function updateTarget(platformName: string): string {
  return TARGETS.get(platformName) ?? DEFAULT_TARGET;
}
