import { configure } from "mobx";
import { registerFormats } from "./schema";

/** Settings that must hold before the root store exists: the schema formats and strict actions. */
export function applyStartupSettings(): void {
  registerFormats();
  configure({ enforceActions: "always" });
}
