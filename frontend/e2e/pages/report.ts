// A page that starts error reporting against the collector named in its address and fails on
// demand, logging a document path first as the real page does.
import * as Sentry from "@sentry/browser";
import { initFrontendErrorReporting } from "../../reporting/initFrontendErrorReporting";

initFrontendErrorReporting({ dsn: new URLSearchParams(location.search).get("dsn") ?? "" });

const message = () => (document.getElementById("message") as HTMLInputElement).value;

document.getElementById("throw")!.addEventListener("click", () => {
  console.log("Saved /home/alice/Documents/plan.vrl");
  setTimeout(() => {
    throw new Error(message());
  });
});

document.getElementById("reject")!.addEventListener("click", () => {
  console.log("Saved /home/alice/Documents/plan.vrl");
  void Promise.reject(new Error(message()));
});

// For the tests: settle everything the client has begun to send, and hand its transport a
// session record, which no before-send step sees.
Object.assign(window, {
  __reports: {
    flush: () => Sentry.getClient()!.flush(10_000),
    sendSession: () => {
      Sentry.startSession();
      Sentry.captureSession();
    },
  },
});

document.body.dataset.ready = "true";
