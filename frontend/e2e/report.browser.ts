import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { pageBuildSettings } from "../buildSettings";
import { bridgeCalls, expect, openApp, test as base } from "./fakeBridge";

interface EnvelopeItem {
  header: { type?: string; length?: number };
  payload: Record<string, unknown>;
}

interface Envelope {
  header: Record<string, unknown>;
  items: EnvelopeItem[];
  text: string;
}

/** Header line, then per item a header line and a payload, sized by `length` when given. */
function parseEnvelope(body: Buffer): Envelope {
  let at = 0;
  const line = () => {
    const end = body.indexOf(0x0a, at);
    const text = body.subarray(at, end === -1 ? body.length : end).toString("utf8");
    at = end === -1 ? body.length : end + 1;
    return text;
  };
  const header = JSON.parse(line());
  const items: EnvelopeItem[] = [];
  while (at < body.length) {
    const itemHeader = JSON.parse(line()) as EnvelopeItem["header"];
    let payload: string;
    if (itemHeader.length !== undefined) {
      payload = body.subarray(at, at + itemHeader.length).toString("utf8");
      at += itemHeader.length + 1;
    } else {
      payload = line();
    }
    items.push({ header: itemHeader, payload: JSON.parse(payload) });
  }
  return { header, items, text: body.toString("utf8") };
}

interface Collector {
  dsn: string;
  /** Every request that reached the collector, whatever its address or method. */
  requests: string[];
  envelopes: Envelope[];
  /** The error events received, in order. */
  events(): Record<string, unknown>[];
}

const PROJECT = "1234567890123456";

const test = base.extend<{ collector: Collector }>({
  // A stand-in for the error-reporting service on a free local port, answering as it does.
  // eslint-disable-next-line no-empty-pattern
  collector: async ({}, provide) => {
    const requests: string[] = [];
    const envelopes: Envelope[] = [];
    const server = createServer((req, res) => {
      const chunks: Buffer[] = [];
      req.on("data", (chunk: Buffer) => chunks.push(chunk));
      req.on("end", () => {
        requests.push(`${req.method} ${req.url} ${Buffer.concat(chunks).toString("utf8")}`);
        if (req.method === "POST" && req.url?.startsWith(`/api/${PROJECT}/envelope/`))
          envelopes.push(parseEnvelope(Buffer.concat(chunks)));
        res.writeHead(200, {
          "Access-Control-Allow-Origin": "*",
          "Access-Control-Allow-Headers": "*",
          "Access-Control-Allow-Methods": "POST, OPTIONS",
          "Content-Type": "application/json",
        });
        res.end("{}");
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address() as AddressInfo;
    await provide({
      dsn: `http://0123456789abcdef0123456789abcdef@127.0.0.1:${port}/${PROJECT}`,
      requests,
      envelopes,
      events: () =>
        envelopes.flatMap((e) =>
          e.items.filter((i) => i.header.type === "event").map((i) => i.payload),
        ),
    });
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  },
});

const REPORT_PAGE = fileURLToPath(new URL("./pages/report.html", import.meta.url));

async function openReportPage(page: Page, collector: Collector, consent?: unknown) {
  const preferences = consent === undefined ? {} : { userAcceptedErrorReporting: consent };
  await openApp(
    page,
    { preferences },
    `/@fs${REPORT_PAGE}?dsn=${encodeURIComponent(collector.dsn)}`,
  );
  await expect(page.locator("body")).toHaveAttribute("data-ready", "true");
}

async function fail(page: Page, how: "Throw" | "Reject", message: string) {
  await page.getByLabel("Message").fill(message);
  await page.getByRole("button", { name: how }).click();
}

function exceptionValues(events: Record<string, unknown>[]): unknown[] {
  return events.map((e) => (e.exception as { values: { value: string }[] }).values[0].value);
}

const DROPPED = "🔒 SENTRY Frontend - Utilisateur n'a pas consenti : événement ignoré";

/** The stored consents that are not a consent. */
const REFUSALS = [
  ["absent", undefined],
  ["stored as false", { value: false }],
  ["stored as the text true", { value: "true" }],
] as const;

/** Throws `message` in the page and waits until the page has said that it dropped it. */
async function failRefused(page: Page, message: string) {
  const dropped = page.waitForEvent("console", (m) => m.text() === DROPPED);
  await fail(page, "Throw", message);
  await dropped;
}

/** Stores `consent` as the user's answer among the preferences the fake host keeps. */
async function storeConsent(page: Page, consent: unknown) {
  await page.evaluate((consent) => {
    const bridge = (window as unknown as { __bridge: { preferences: Record<string, unknown> } })
      .__bridge;
    bridge.preferences.userAcceptedErrorReporting = consent;
  }, consent);
}

for (const [source, how] of [
  ["an uncaught error", "Throw"],
  ["an unhandled rejection", "Reject"],
] as const) {
  test(`with consent, ${source} reaches the collector carrying nothing personal`, async ({
    page,
    collector,
  }) => {
    const lines: string[] = [];
    page.on("console", (m) => lines.push(m.text()));
    await openReportPage(page, collector, { value: true });
    await fail(page, how, `${source} in the page`);

    await expect.poll(() => exceptionValues(collector.events())).toEqual([`${source} in the page`]);
    const [event] = collector.events();
    // The release is the identifier the build stamped into the page.
    expect(event.release).toMatch(/^[0-9a-f]{40}$/);
    expect(event).toMatchObject({
      environment: "production",
      release: pageBuildSettings().release,
    });
    expect(event.breadcrumbs ?? []).toEqual([]);
    expect(event.user).toBeUndefined();
    expect(event.server_name).toBeUndefined();
    expect(event.sdk).toMatchObject({ settings: { infer_ip: "never" } });
    const envelope = collector.envelopes.find((e) => e.items.some((i) => i.payload === event))!;
    expect(envelope.text).not.toContain("alice");
    expect(envelope.text).not.toContain("plan.vrl");

    expect(lines.filter((l) => l.includes("SENTRY Frontend"))).toEqual([
      "📊 SENTRY Frontend - Initialisation du système de rapports d'erreurs",
      "✅ SENTRY Frontend - Système initialisé avec vérification des préférences",
      "🔍 SENTRY Frontend - Vérification des préférences utilisateur pour envoi d'événement",
      "✅ SENTRY Frontend - Utilisateur a consenti : envoi de l'événement",
    ]);
    // Consent is read for the event, then again for the request that carries it.
    const check = [
      { name: "plugin:store|load", args: { path: "configuration.json", autoSave: false } },
      { name: "plugin:store|get", args: { rid: 1, key: "userAcceptedErrorReporting" } },
    ];
    const store = (await bridgeCalls(page)).filter((c) => c.name.startsWith("plugin:store|"));
    expect(store).toEqual([...check, ...check]);
  });
}

for (const [stored, consent] of REFUSALS) {
  test(`an error is dropped while consent is ${stored}, and the next one sent once it is given`, async ({
    page,
    collector,
  }) => {
    await openReportPage(page, collector, consent);
    await failRefused(page, "before consent");
    // Nothing at all has left the page yet: no event, and no session record either.
    expect(collector.envelopes).toEqual([]);

    await storeConsent(page, { value: true });
    await fail(page, "Reject", "after consent");
    await expect.poll(() => exceptionValues(collector.events())).toEqual(["after consent"]);
  });
}

test("the same error refused before consent is sent once consent is given", async ({
  page,
  collector,
}) => {
  await openReportPage(page, collector, { value: false });
  await failRefused(page, "the same error");

  await storeConsent(page, { value: true });
  await fail(page, "Throw", "the same error");
  await expect.poll(() => exceptionValues(collector.events())).toEqual(["the same error"]);

  // Once sent, the same error straight again is a duplicate and stays home.
  const checked = page.waitForEvent("console", (m) => m.text().includes("Utilisateur a consenti"));
  await fail(page, "Throw", "the same error");
  await checked;
  await fail(page, "Throw", "another error");
  await expect
    .poll(() => exceptionValues(collector.events()))
    .toEqual(["the same error", "another error"]);
});

test("a path in the home folder reaches the collector without the user's name", async ({
  page,
  collector,
}) => {
  await openReportPage(page, collector, { value: true });
  await fail(
    page,
    "Throw",
    "failed to read /home/alice/Documents/plan.vrl: No such file or directory",
  );

  await expect
    .poll(() => exceptionValues(collector.events()))
    .toEqual(["failed to read ~/Documents/plan.vrl: No such file or directory"]);
  for (const envelope of collector.envelopes) expect(envelope.text).not.toContain("/home/alice");
});

/** What minimising the window does to the page, then what showing it again does. */
async function hideAndShow(page: Page) {
  await page.evaluate(() => {
    const turn = (state: "hidden" | "visible") => {
      Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
      Object.defineProperty(document, "hidden", { value: state === "hidden", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    };
    turn("hidden");
    window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: true }));
    turn("visible");
    window.dispatchEvent(new PageTransitionEvent("pageshow", { persisted: true }));
    turn("hidden");
  });
}

/** Waits until everything the client has begun to send has been answered. */
async function settleReports(page: Page) {
  await page.evaluate(() =>
    (window as unknown as { __reports: { flush(): Promise<boolean> } }).__reports.flush(),
  );
}

for (const [stored, consent] of REFUSALS) {
  test(`nothing leaves the page while consent is ${stored}, an error refused and the page hidden`, async ({
    page,
    collector,
  }) => {
    await openReportPage(page, collector, consent);
    await failRefused(page, "before consent");
    await hideAndShow(page);
    // A session record never passes a before-send step: only the transport can hold it back.
    await page.evaluate(() =>
      (window as unknown as { __reports: { sendSession(): void } }).__reports.sendSession(),
    );
    await settleReports(page);
    expect(collector.requests).toEqual([]);

    await storeConsent(page, true);
    await fail(page, "Throw", "after consent");
    await expect.poll(() => exceptionValues(collector.events())).toEqual(["after consent"]);
    await hideAndShow(page);
    await settleReports(page);
    // With consent the error goes out, and still no count of what the client left unsent.
    const types = collector.envelopes.flatMap((e) => e.items.map((i) => i.header.type));
    expect(types.filter((type) => type !== "session")).toEqual(["event"]);
  });
}
