import { captureException } from "@sentry/browser";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { invoke } from "../bridge";

interface State {
  error: Error | null;
}

function showWindow(): void {
  invoke("show_window").catch((error: unknown) => console.error("show_window failed:", error));
}

/**
 * Keeps a failed rendering from leaving the window empty, or hidden when it fails before the window
 * was ever shown: the failure is reported and described, and the window is shown anyway.
 */
export class RenderErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("The interface failed to render:", error, info.componentStack);
    captureException(error);
    showWindow();
  }

  override render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    return (
      <div className="flex h-screen w-screen flex-col items-center justify-center gap-4 bg-app-background2 p-8 text-app-text1">
        <p className="text-lg">Something went wrong while drawing the window.</p>
        <p className="max-w-xl text-center break-words text-app-icon">{error.message}</p>
        <button
          type="button"
          className="cursor-pointer rounded-[4px] border border-app-border px-3 py-2 outline-none hover:bg-app-background-hover"
          onClick={() => window.location.reload()}
        >
          Reload
        </button>
      </div>
    );
  }
}
