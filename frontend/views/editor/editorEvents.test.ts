import { describe, expect, it, vi } from "vitest";
import { editingEvents } from "../../model/editingEvents";
import { listenAsEditor } from "./editorEvents";

function editor() {
  return { startEditing: vi.fn(), endEditing: vi.fn(), hasFocus: vi.fn(), resumeEditing: vi.fn() };
}

describe("listenAsEditor", () => {
  it("hands each event to the editors of its item only, until they stop listening", () => {
    const first = editor();
    const other = editor();
    const stopFirst = listenAsEditor("a", first);
    const stopOther = listenAsEditor("b", other);
    editingEvents.emit("startEditing", { itemId: "a", trigger: "ARROW_DOWN", caretPosition: 3 });
    editingEvents.emit("endEditing", { itemId: "b" });
    expect(first.startEditing).toHaveBeenCalledWith({
      itemId: "a",
      trigger: "ARROW_DOWN",
      caretPosition: 3,
    });
    expect(first.endEditing).not.toHaveBeenCalled();
    expect([other.startEditing.mock.calls.length, other.endEditing.mock.calls.length]).toEqual([
      0, 1,
    ]);
    stopFirst();
    stopFirst();
    editingEvents.emit("endEditing", { itemId: "a" });
    expect(first.endEditing).not.toHaveBeenCalled();
    stopOther();
  });

  it("keeps every editor of an item while one of them goes", () => {
    const leaving = editor();
    const staying = editor();
    const stopLeaving = listenAsEditor("a", leaving);
    const stopStaying = listenAsEditor("a", staying);
    stopLeaving();
    editingEvents.emit("endEditing", { itemId: "a" });
    expect([leaving.endEditing.mock.calls.length, staying.endEditing.mock.calls.length]).toEqual([
      0, 1,
    ]);
    stopStaying();
  });

  it("lets an editor that stops listening during an event still finish that event's round", () => {
    const calls: string[] = [];
    let stopSecond = () => {};
    const stopFirst = listenAsEditor("a", {
      startEditing: () => {
        calls.push("first");
        stopSecond();
      },
      endEditing: () => {},
      hasFocus: () => false,
      resumeEditing: () => {},
    });
    stopSecond = listenAsEditor("a", {
      startEditing: () => calls.push("second"),
      endEditing: () => {},
      hasFocus: () => false,
      resumeEditing: () => {},
    });
    editingEvents.emit("startEditing", { itemId: "a", trigger: "DOUBLE_CLICK" });
    editingEvents.emit("startEditing", { itemId: "a", trigger: "DOUBLE_CLICK" });
    expect(calls).toEqual(["first", "second", "first"]);
    stopFirst();
  });
});
