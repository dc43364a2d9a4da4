import * as Sentry from "@sentry/browser";
import { homeFolder } from "../bridge";
import { consentFetch, consentGate } from "./consent";
import { withoutHome } from "./withoutHome";

/** The build's DSN: empty unless the build is given one, and then nothing is sent. */
const BUILD_DSN: string = import.meta.env.VINTREL_SENTRY_DSN;

// Console lines and DOM, fetch and navigation breadcrumbs carry document paths and item texts;
// session records would leave the page before any consent was given. The duplicate filter runs
// after the consent gate instead (sendStep). The other defaults (event filters, function names,
// browser API and global error capture, linked errors, page address, locale, conversation id)
// only shape events and send or fetch nothing themselves.
const UNWANTED_INTEGRATIONS = new Set(["Breadcrumbs", "Console", "BrowserSession", "Dedupe"]);

type BeforeSend = NonNullable<Sentry.BrowserOptions["beforeSend"]>;

/**
 * The consent gate, then the home folder written "~", then the duplicate filter. The filter
 * remembers only events that went out, so an event refused for lack of consent never holds back
 * the same event once consent is given.
 */
function sendStep(): BeforeSend {
  const duplicates = Sentry.dedupeIntegration();
  return async (event, hint) => {
    const consented = await consentGate(event);
    if (!consented) return null;
    const scrubbed = withoutHome(consented, homeFolder());
    const client = Sentry.getClient();
    if (!client || !duplicates.processEvent) return scrubbed;
    return (await duplicates.processEvent(scrubbed, hint, client)) as typeof scrubbed | null;
  };
}

export interface FrontendErrorReportingOptions {
  /** Tests point the client at their own collector; the page itself uses the build's DSN. */
  dsn?: string;
}

/** Starts error reporting for the page; every event waits for the user's consent. */
export function initFrontendErrorReporting(options: FrontendErrorReportingOptions = {}): void {
  console.log("📊 SENTRY Frontend - Initialisation du système de rapports d'erreurs");
  Sentry.init({
    dsn: options.dsn ?? BUILD_DSN,
    // The build's release identifier, stamped into the script.
    release: import.meta.env.VINTREL_RELEASE,
    environment: "production",
    // No user data inferred (such as the address) and no cookies; the page knows no host name.
    dataCollection: { userInfo: false, cookies: false },
    maxBreadcrumbs: 0,
    integrations: (defaults) => defaults.filter((i) => !UNWANTED_INTEGRATIONS.has(i.name)),
    beforeSend: sendStep(),
    // The counts of dropped events that the client would send each time the page is hidden, and
    // by itself, pass no before-send step: they are not sent at all.
    sendClientReports: false,
    // Below every step, each request still waits for consent, whatever the client sends.
    transport: (transportOptions) => Sentry.makeFetchTransport(transportOptions, consentFetch()),
  });
  console.log("✅ SENTRY Frontend - Système initialisé avec vérification des préférences");
}
