// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HotkeysProvider, useHotkeys, useHotkeysContext } from "./HotkeysProvider";
import { pressedKeyTracker } from "./PressedKeyTracker";

function press(init: KeyboardEventInit, target: EventTarget = document.body) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

let rerenderWith: (value: number) => void = () => undefined;

function Bound({ callback, keys }: { callback: (value: number) => void; keys: string }) {
  const [value, setValue] = useState(0);
  rerenderWith = setValue;
  useHotkeys(keys, () => callback(value));
  return null;
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("the provider", () => {
  it("refuses a registration outside it", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    // React reports the render error to the window too; the assertion below is what counts.
    const silence = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener("error", silence);
    function Outside() {
      useHotkeysContext();
      return null;
    }
    expect(() => render(<Outside />)).toThrow(
      "useHotkeysContext must be used within a HotkeysProvider",
    );
    window.removeEventListener("error", silence);
  });

  it("hands document keydowns to the view's registration, replaced with each new callback", () => {
    const seen: number[] = [];
    const view = render(
      <HotkeysProvider>
        <Bound keys="ctrl+k" callback={(value) => seen.push(value)} />
      </HotkeysProvider>,
    );
    press({ key: "k", ctrlKey: true });
    act(() => rerenderWith(7));
    press({ key: "k", ctrlKey: true });
    press({ key: "k" });
    expect(seen).toEqual([0, 7]);
    view.unmount();
    press({ key: "k", ctrlKey: true });
    expect(seen).toEqual([0, 7]);
  });

  it("records a key in the tracker before any callback runs for it", () => {
    let heldDuringCallback = false;
    render(
      <HotkeysProvider>
        <Bound
          keys="ctrl+k"
          callback={() => {
            heldDuringCallback = [...pressedKeyTracker.getPressedKeys()].includes("ctrl+KeyK");
          }}
        />
      </HotkeysProvider>,
    );
    press({ key: "k", code: "KeyK", ctrlKey: true });
    expect(heldDuringCallback).toBe(true);
  });

  it("judges editability from the focused element", () => {
    const seen: number[] = [];
    render(
      <HotkeysProvider>
        <Bound keys="a" callback={(value) => seen.push(value)} />
      </HotkeysProvider>,
    );
    const field = document.createElement("textarea");
    document.body.append(field);
    press({ key: "a" }, field);
    expect(seen).toEqual([]);
    press({ key: "a" });
    expect(seen).toEqual([0]);
  });
});
