import { useLayoutEffect } from "react";
import { invoke } from "../bridge";
import { useSaveBeforeClose } from "../files/saveBeforeClose";
import { App } from "./App";
import { RenderErrorBoundary } from "./RenderErrorBoundary";
import { ToastProvider } from "../shared/toasts";

/** The top of the interface's own views. */
export function AppRoot() {
  useSaveBeforeClose();
  useLayoutEffect(() => {
    void invoke("show_window");
  }, []);
  return (
    <RenderErrorBoundary>
      <ToastProvider>
        <App />
      </ToastProvider>
    </RenderErrorBoundary>
  );
}
