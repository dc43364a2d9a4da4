// The settings the rest of the front end relies on from its first statement, in this order: the
// schema's string formats, the state rules, error reporting. Loaded first by ./startup.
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
