// The page's entry. Imports run in their order: the start-up settings, then the pressed-key
// tracker, then the root store (its preferences start loading), then the rendering.
import "./startup";
import "../commands/shortcuts/PressedKeyTracker";
import { rootStore } from "../model/appStore";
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
