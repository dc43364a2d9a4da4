// The front end's start-up, run once when the page's script first loads it, in this order:
// 1-3. the schema's string formats, the state rules, error reporting (./startupSettings: a module's
//      imports run before its own statements, so these stand in a module of their own);
// 4.   the pressed-key tracker, made as its module loads, before any view;
// 5.   the one root store, whose preferences start loading.
// The page's entry renders the interface after it; every page of the front end takes its store
// from here, so none of them runs without these settings.
import "./startupSettings";
import "../commands/shortcuts/PressedKeyTracker";
import { createRootStore } from "./RootStore";

export const rootStore = createRootStore();
