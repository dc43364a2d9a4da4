import { describe, expect, it, vi } from "vitest";
import { HotkeyTable } from "./HotkeyTable";
import type { HotkeyEvent } from "./hotkeys";

function keydown(value: string, extra: Partial<HotkeyEvent> = {}) {
  const preventDefault = vi.fn();
  const event: HotkeyEvent = {
    key: value,
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    metaKey: false,
    preventDefault,
    ...extra,
  };
  return { event, preventDefault };
}

const editor = { isContentEditable: true, tagName: "DIV" } as unknown as EventTarget;
const body = { isContentEditable: false, tagName: "BODY" } as unknown as EventTarget;

describe("dispatching a keydown", () => {
  it.each([
    ["a plain registration, outside an editable", {}, body, true, false],
    ["a plain registration, in an editable", {}, editor, false, false],
    ["preventDefault, outside an editable", { preventDefault: true }, body, true, true],
    ["preventDefault, in an editable", { preventDefault: true }, editor, false, false],
    ["enabled in editables", { enableOnContentEditable: true }, editor, true, false],
    [
      "enabled in editables, with preventDefault",
      { enableOnContentEditable: true, preventDefault: true },
      editor,
      true,
      true,
    ],
  ])("%s", (_name, options, target, fires, prevented) => {
    const table = new HotkeyTable();
    const callback = vi.fn();
    table.register("ctrl+d", callback, options);
    const { event, preventDefault } = keydown("d", { ctrlKey: true, target });
    table.dispatch(event);
    expect(callback).toHaveBeenCalledTimes(fires ? 1 : 0);
    expect(preventDefault).toHaveBeenCalledTimes(prevented ? 1 : 0);
  });

  it("suppresses the default action before the callback runs, whatever the callback does", () => {
    const table = new HotkeyTable();
    const order: string[] = [];
    const { event } = keydown("F1");
    event.preventDefault = () => order.push("preventDefault");
    table.register("f1", () => order.push("callback"), { preventDefault: true });
    table.dispatch(event);
    expect(order).toEqual(["preventDefault", "callback"]);
  });

  it("ignores keys pressed while an input method composes", () => {
    const table = new HotkeyTable();
    const callback = vi.fn();
    table.register("enter", callback, { preventDefault: true, enableOnContentEditable: true });
    const composing = keydown("Enter", { isComposing: true });
    table.dispatch(composing.event);
    table.dispatch(keydown("Process", { keyCode: 229 }).event);
    expect(callback).not.toHaveBeenCalled();
    expect(composing.preventDefault).not.toHaveBeenCalled();
    table.dispatch(keydown("Enter").event);
    expect(callback).toHaveBeenCalledOnce();
  });

  it("fires two registrations of one combination in order; removing one leaves the other", () => {
    const table = new HotkeyTable();
    const calls: string[] = [];
    const callback = () => calls.push("shared");
    const removeFirst = table.register("ctrl+a", callback);
    table.register("ctrl+a", callback);
    table.register("ctrl+a", () => calls.push("third"));
    table.dispatch(keydown("a", { ctrlKey: true }).event);
    expect(calls).toEqual(["shared", "shared", "third"]);
    calls.length = 0;
    removeFirst();
    removeFirst();
    table.dispatch(keydown("a", { ctrlKey: true }).event);
    expect(calls).toEqual(["shared", "third"]);
  });

  it("keeps combination strings as written and drops an entry left empty", () => {
    const table = new HotkeyTable();
    const removeBoth = table.register(["ctrl+a", "a+ctrl"], () => undefined);
    const removeOther = table.register("home", () => undefined);
    expect(table.combinations()).toEqual(["ctrl+a", "a+ctrl", "home"]);
    removeBoth();
    expect(table.combinations()).toEqual(["home"]);
    removeOther();
    expect(table.combinations()).toEqual([]);
  });

  it("fires again for each repeated keydown", () => {
    const table = new HotkeyTable();
    const callback = vi.fn();
    table.register("arrowdown", callback);
    for (let n = 0; n < 3; n += 1) table.dispatch(keydown("ArrowDown").event);
    expect(callback).toHaveBeenCalledTimes(3);
  });

  it("stops at a callback that throws, and lets the error out", () => {
    const table = new HotkeyTable();
    const later = vi.fn();
    table.register("delete", () => {
      throw new Error("No operations to commit, trigger: DeleteWithKeyboard");
    });
    table.register("delete", later);
    expect(() => table.dispatch(keydown("Delete").event)).toThrow("No operations to commit");
    expect(later).not.toHaveBeenCalled();
  });
});
