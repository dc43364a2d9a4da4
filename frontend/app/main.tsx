// The page's entry: the start-up first (./startup, which ends with the root store), then the
// interface is rendered in this same task, so that the first screen is committed (and the window
// asked for) without waiting for a turn of the scheduler.
import { rootStore } from "./startup";
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { HotkeysProvider } from "../commands/shortcuts";
import { prepareIds } from "../model/ids";
import { StoreProvider } from "../model/StoreContext";
import { backgroundTurn } from "../shared/nextTask";
import { AppRoot } from "./AppRoot";
import { exposeForTests } from "./testHandle";
import "./index.css";

if (import.meta.env.DEV) exposeForTests(rootStore);

const root = createRoot(document.getElementById("root")!);
flushSync(() => {
  root.render(
    <StrictMode>
      <StoreProvider store={rootStore}>
        <HotkeysProvider>
          <AppRoot />
        </HotkeysProvider>
      </StoreProvider>
    </StrictMode>,
  );
});

// Once the first screen is up, ahead of the first new item, whose key would otherwise wait for it.
void backgroundTurn().then(prepareIds);
