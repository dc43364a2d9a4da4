// The page's entry: the start-up first (./startup, which ends with the root store), then the
// interface is rendered.
import { rootStore } from "./startup";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { HotkeysProvider } from "../commands/shortcuts";
import { StoreProvider } from "../model/StoreContext";
import { AppRoot } from "./AppRoot";
import { exposeForTests } from "./testHandle";
import "./index.css";

if (import.meta.env.DEV) exposeForTests(rootStore);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StoreProvider>
      <HotkeysProvider>
        <AppRoot />
      </HotkeysProvider>
    </StoreProvider>
  </StrictMode>,
);
