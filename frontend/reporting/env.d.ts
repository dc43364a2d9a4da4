interface ImportMetaEnv {
  /** Where the front end's error reports go; fixed when the page is built, empty for none. */
  readonly VITE_SENTRY_DSN?: string;
}
