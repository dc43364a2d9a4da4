// The page's build settings (buildSettings.ts), stamped into the script by the build.
interface ImportMetaEnv {
  /** Where the page's error reports go; empty for none. */
  readonly VINTREL_SENTRY_DSN: string;
  /** The build's release identifier: 40 hexadecimal characters. */
  readonly VINTREL_RELEASE: string;
}
