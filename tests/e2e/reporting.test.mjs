// The page's error reports in the real application: without consent nothing leaves the machine,
// not after a refused error, not when the window is minimised and shown again; with consent the
// error goes out. The build's page has no report address of its own, so the test hands the page's
// own client, with every option the page gave it, an address on 127.0.0.1 where a recorder keeps
// every request it receives.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launch, startWindowManager, until, waitForPage } from "./harness.mjs";

const PROJECT = "1234567890123456";

/** A stand-in for the reporting service that records every request, whatever it asks for. */
async function startRecorder() {
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      requests.push(`${req.method} ${req.url}\n${Buffer.concat(chunks).toString("utf8")}`);
      res.writeHead(200, {
        "Access-Control-Allow-Origin": "*",
        "Access-Control-Allow-Headers": "*",
        "Content-Type": "application/json",
      });
      res.end("{}");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    dsn: `http://0123456789abcdef0123456789abcdef@127.0.0.1:${port}/${PROJECT}`,
    requests,
    close: async () => {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/**
 * Gives the page's reporting client, as the page started it, the recorder's address: a client of
 * the same kind with the same options (consent gate, transport, integrations) takes its place.
 */
async function reportTo(browser, dsn) {
  const swapped = await browser.execute((dsn) => {
    const sentry = window.__SENTRY__?.[window.__SENTRY__?.version];
    const scope = sentry?.stack?.getScope();
    const page = scope?.getClient();
    if (!page) return false;
    const client = new page.constructor({ ...page.getOptions(), dsn });
    page.close(0);
    scope.setClient(client);
    client.init();
    return true;
  }, dsn);
  assert.equal(swapped, true, "the page has a reporting client");
}

/** Throws an uncaught error in the page, then waits until the client has sent or dropped it. */
async function failInPage(browser, message) {
  const settled = await browser.executeAsync((message, done) => {
    window.addEventListener(
      "error",
      () =>
        setTimeout(() =>
          window.__SENTRY__[window.__SENTRY__.version].stack
            .getScope()
            .getClient()
            .flush(10000)
            .then(done),
        ),
      { once: true },
    );
    setTimeout(() => {
      throw new Error(message);
    });
  }, message);
  assert.equal(settled, true, "the client settled the error");
}

/** Waits until everything the client has begun to send has been answered. */
async function settle(browser) {
  const settled = await browser.executeAsync((done) => {
    const sentry = window.__SENTRY__[window.__SENTRY__.version];
    sentry.stack.getScope().getClient().flush(10000).then(done);
  });
  assert.equal(settled, true, "the client settled what it was sending");
}

const visibility = (browser) => browser.execute(() => document.visibilityState);

async function becomes(browser, state) {
  let last;
  await until(
    async () => (last = await visibility(browser)) === state,
    () => `the page stayed ${last}, not ${state}`,
  );
}

// What configuration.json holds at launch, then the consent the user gives while it runs.
for (const [name, preferences, given] of [
  ["no consent", undefined, true],
  ["the text true as consent", { userAcceptedErrorReporting: { value: "true" } }, { value: true }],
]) {
  describe(`the page's error reports in the real application, launched with ${name}`, () => {
    let manager;
    let recorder;
    let app;
    let window;
    let home;

    before(async () => {
      manager = await startWindowManager();
      recorder = await startRecorder();
      home = mkdtempSync(join(tmpdir(), "vintrel-e2e-"));
      if (preferences !== undefined) {
        mkdirSync(join(home, "data", "com.vintrel"), { recursive: true });
        writeFileSync(
          join(home, "data", "com.vintrel", "configuration.json"),
          JSON.stringify(preferences),
        );
      }
      app = await launch({ home });
      await waitForPage(app.browser);
      window = execFileSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Vintrel$"])
        .toString()
        .trim()
        .split("\n")[0];
      await reportTo(app.browser, recorder.dsn);
    });

    after(async () => {
      await app?.close();
      await recorder?.close();
      manager?.kill();
      rmSync(home, { recursive: true, force: true });
    });

    it("sends nothing without consent, the window minimised and shown again", async () => {
      const { browser } = app;
      await failInPage(browser, "refused without consent");
      for (let round = 0; round < 2; round += 1) {
        execFileSync("xdotool", ["windowminimize", "--sync", window]);
        await becomes(browser, "hidden");
        await settle(browser);
        execFileSync("xdotool", ["windowactivate", "--sync", window]);
        await becomes(browser, "visible");
        await settle(browser);
      }
      assert.deepEqual(recorder.requests, []);
    });

    it(`sends the error once consent is stored as ${JSON.stringify(given)}`, async () => {
      const { browser } = app;
      const store = await invokeFromPage(browser, "plugin:store|load", {
        path: "configuration.json",
      });
      assert.equal(store.ok, true, store.reason);
      const set = await invokeFromPage(browser, "plugin:store|set", {
        rid: store.value,
        key: "userAcceptedErrorReporting",
        value: given,
      });
      assert.equal(set.ok, true, set.reason);
      await failInPage(browser, "sent with consent");
      const sent = recorder.requests.filter((request) => request.includes('"type":"event"'));
      assert.equal(sent.length, 1, recorder.requests.join("\n---\n"));
      assert.match(sent[0], /sent with consent/);
      assert.doesNotMatch(recorder.requests.join("\n"), /client_report|refused without consent/);
    });
  });
}
