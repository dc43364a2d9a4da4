// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider, ToastStore } from "../shared/toasts";
import type { UpdatePhase } from "./types";
import { UpdateToastList } from "./UpdateToastList";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let listLines: string[] = [];
beforeEach(() => {
  listLines = [];
  vi.spyOn(console, "log").mockImplementation((line: unknown) => {
    listLines.push(String(line));
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function draw(
  store: ToastStore,
  props: { isInstalling: boolean; updatePhase: UpdatePhase; updateToastId?: string },
) {
  return render(
    <ToastProvider store={store}>
      <UpdateToastList {...props} />
    </ToastProvider>,
  );
}

const cards = () => screen.queryAllByRole("listitem");
// The title is each card's first text.
const titles = () => cards().map((c) => within(c).getAllByText(/.+/)[0].textContent);

function twoToasts() {
  const store = new ToastStore();
  const onAction = vi.fn();
  const update = store.add({
    title: "Update Available",
    description: "Version 0.2.0 is available.",
    timeout: 0,
    actionLabel: "Install & Restart",
    onAction,
  });
  const saved = store.add({ title: "Could not save", kind: "error", timeout: 0 });
  return { store, update, saved, onAction };
}

describe("the toast list", () => {
  it("draws every toast in order, each with its own close button", () => {
    const { store, saved, onAction } = twoToasts();
    draw(store, { isInstalling: false, updatePhase: "downloading" });
    expect(titles()).toEqual(["Update Available", "Could not save"]);
    expect(screen.getByText("Version 0.2.0 is available.")).toBeTruthy();

    const [updateCard, savedCard] = cards();
    expect(within(savedCard).queryByRole("button", { name: "Install & Restart" })).toBeNull();
    fireEvent.click(within(updateCard).getByRole("button", { name: "Install & Restart" }));
    expect(onAction).toHaveBeenCalledTimes(1);

    fireEvent.click(within(updateCard).getByRole("button", { name: "Close" }));
    expect(store.list().map((t) => t.id)).toEqual([saved]);
    expect(titles()).toEqual(["Could not save"]);
  });

  it("keeps its toasts when Escape is pressed outside them, and closes the focused one", () => {
    const { store, saved } = twoToasts();
    draw(store, { isInstalling: false, updatePhase: "downloading" });
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(store.list()).toHaveLength(2);

    const [updateCard] = cards();
    act(() => updateCard.focus());
    fireEvent.keyDown(updateCard, { key: "Escape" });
    expect(store.list().map((t) => t.id)).toEqual([saved]);
  });

  it.each([
    ["the update toast only, when it is named", true, [true, false]],
    ["every toast, when none is named", false, [true, true]],
  ])("shows the running install on %s", (_, named, expected) => {
    const { store, update } = twoToasts();
    draw(store, {
      isInstalling: true,
      updatePhase: "installing",
      updateToastId: named ? update : undefined,
    });
    expect(cards().map((c) => within(c).queryByText("Installing update...") !== null)).toEqual(
      expected,
    );
    const button = within(cards()[0]).getByRole("button", { name: "Installing update" });
    expect((button as HTMLButtonElement).disabled).toBe(true);
  });

  it("logs its state when it mounts and whenever the count, the install or the phase changes", () => {
    const store = new ToastStore();
    const view = draw(store, { isInstalling: false, updatePhase: "downloading" });
    act(() => void store.add({ title: "Update Available", timeout: 0 }));
    view.rerender(
      <ToastProvider store={store}>
        <UpdateToastList isInstalling={false} updatePhase="downloading" />
      </ToastProvider>,
    );
    view.rerender(
      <ToastProvider store={store}>
        <UpdateToastList isInstalling updatePhase="installing" />
      </ToastProvider>,
    );
    expect(listLines).toEqual([
      "Toast list updated: 0 toasts, installing: false, phase: downloading",
      "Toast list updated: 1 toasts, installing: false, phase: downloading",
      "Toast list updated: 1 toasts, installing: true, phase: installing",
    ]);
  });
});
