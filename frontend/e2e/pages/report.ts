// A page that starts error reporting against the collector named in its address and fails on
// demand, logging a document path first as the real page does.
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

document.body.dataset.ready = "true";
