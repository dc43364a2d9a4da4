// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HotkeysProvider } from "../commands/shortcuts";
import type { RootStore } from "./RootStore";
import { StoreContext } from "../model/StoreContext";
import { AppRoot } from "./AppRoot";

const invoke = vi.fn((_name: string) => Promise.resolve(null));
// The development build of React reports a caught render error to the window as well.
const quietWindowError = (event: ErrorEvent) => event.preventDefault();

beforeEach(() => {
  Object.defineProperty(window, "vintrel", {
    configurable: true,
    value: { platform: "linux", desktop: true, invoke, addListener: () => 0, removeListener() {} },
  });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  window.addEventListener("error", quietWindowError);
});

afterEach(() => {
  window.removeEventListener("error", quietWindowError);
  cleanup();
  invoke.mockClear();
  vi.restoreAllMocks();
});

// The smallest store the App reads before it fails: the drag record, then the open document.
function storeFailingWith(error: Error): RootStore {
  return {
    ui: { dragging: null },
    file: {
      get hasDocument(): boolean {
        throw error;
      },
    },
  } as unknown as RootStore;
}

describe("a failure while the App renders", () => {
  it("leaves a message in the window and still asks for the window to be shown", () => {
    render(
      <StoreContext.Provider
        value={storeFailingWith(new Error("The preferences could not be read"))}
      >
        <HotkeysProvider>
          <AppRoot />
        </HotkeysProvider>
      </StoreContext.Provider>,
    );
    expect(screen.getByText("Something went wrong while drawing the window.")).toBeTruthy();
    expect(screen.getByText("The preferences could not be read")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Reload" })).toBeTruthy();
    expect(invoke.mock.calls.map(([name]) => name)).toContain("show_window");
    expect(console.error).toHaveBeenCalledWith(
      "The interface failed to render:",
      expect.objectContaining({ message: "The preferences could not be read" }),
      expect.anything(),
    );
  });
});
