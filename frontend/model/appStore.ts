import { createRootStore } from "./RootStore";
import { applyStartupSettings } from "./startup";

// Imports are evaluated before this module's body, so the settings are applied here, explicitly,
// before the one store of the page is made.
applyStartupSettings();

export const rootStore = createRootStore();
