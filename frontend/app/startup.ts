// Imported first by the page's entry, so that this runs before the root store exists.
import { configure } from "mobx";
import { registerFormats } from "../model/schema";
import { initFrontendErrorReporting } from "../reporting/initFrontendErrorReporting";

registerFormats();
configure({
  enforceActions: "always",
  computedRequiresReaction: true,
  reactionRequiresObservable: true,
  observableRequiresReaction: true,
  // An exception in a derived value or an observer reaches whatever set off the computation.
  disableErrorBoundaries: true,
});
initFrontendErrorReporting();
