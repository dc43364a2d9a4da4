// Browser-test entry that mounts the update notice alone in the page; only the dev server serves it
// (nothing in the release build imports it). Strict mode mounts the notice twice, as development
// does.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./update.css";
import { ToastProvider } from "../../shared/toasts";
import { UpdateNotifier } from "../../updater";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ToastProvider>
      <UpdateNotifier />
    </ToastProvider>
  </StrictMode>,
);
