import { useEffect } from "react";
import { invoke } from "../bridge";
import { App } from "./App";
import { RenderErrorBoundary } from "./RenderErrorBoundary";
import { ToastProvider } from "./toasts";

/** The top of the interface's own views. */
export function AppRoot() {
  useEffect(() => {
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
