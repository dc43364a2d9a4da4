import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastStore } from "./toasts";

describe("the toast store", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("closes a toast after its time-out, and never one with time-out 0", () => {
    const store = new ToastStore();
    store.add({ title: "Saved" });
    store.add({ title: "Update Available", timeout: 0 });
    store.add({ title: "Short", timeout: 100 });
    vi.advanceTimersByTime(100);
    expect(store.list().map((t) => t.title)).toEqual(["Saved", "Update Available"]);
    vi.advanceTimersByTime(4900);
    expect(store.list().map((t) => t.title)).toEqual(["Update Available"]);
    vi.advanceTimersByTime(60_000);
    expect(store.list().map((t) => t.title)).toEqual(["Update Available"]);
  });

  it("keeps at most three toasts, the oldest giving way", () => {
    const store = new ToastStore();
    const first = store.add({ title: "1", timeout: 0 });
    ["2", "3", "4"].forEach((title) => store.add({ title, timeout: 0 }));
    expect(store.list().map((t) => t.title)).toEqual(["2", "3", "4"]);
    store.close(first);
    expect(store.list()).toHaveLength(3);
  });

  it("tells its listeners about every change", () => {
    const store = new ToastStore();
    const listener = vi.fn();
    const stop = store.subscribe(listener);
    const id = store.add({ title: "x", kind: "error" });
    expect(store.list()[0]).toMatchObject({ kind: "error", timeout: 5000 });
    store.close(id);
    stop();
    store.add({ title: "y" });
    expect(listener).toHaveBeenCalledTimes(2);
  });
});
