import { describe, expect, it } from "vitest";
import { EditingEventEmitter } from "./editingEvents";

describe("editing events", () => {
  it("calls the handlers in subscription order, each deciding for itself", () => {
    const events = new EditingEventEmitter();
    const calls: string[] = [];
    const acted: string[] = [];
    for (const editor of ["first", "second"]) {
      events.on("startEditing", ({ itemId }) => {
        calls.push(editor);
        if (itemId === editor) acted.push(editor);
      });
    }
    events.emit("startEditing", { itemId: "second", trigger: "ARROW_UP", caretPosition: 3 });
    expect(calls).toEqual(["first", "second"]);
    expect(acted).toEqual(["second"]);
  });

  it.each([
    [
      "a handler that unsubscribes itself still lets the later ones run",
      (events: EditingEventEmitter, log: string[]) => {
        const off = events.on("endEditing", () => {
          log.push("self");
          off();
        });
        events.on("endEditing", () => log.push("later"));
      },
      [["self", "later"], ["later"]],
    ],
    [
      "a handler added during an emit runs from the next emit on",
      (events: EditingEventEmitter, log: string[]) => {
        let added = false;
        events.on("endEditing", () => {
          log.push("outer");
          if (!added) events.on("endEditing", () => log.push("added"));
          added = true;
        });
      },
      [["outer"], ["outer", "added"]],
    ],
    [
      "a handler removed during an emit is still called by it",
      (events: EditingEventEmitter, log: string[]) => {
        const offs: Array<() => void> = [];
        events.on("endEditing", () => {
          log.push("remover");
          offs.forEach((off) => off());
        });
        offs.push(events.on("endEditing", () => log.push("removed")));
      },
      [["remover", "removed"], ["remover"]],
    ],
    [
      "one unsubscribe removes every registration of a handler, twice is harmless",
      (events: EditingEventEmitter, log: string[]) => {
        const handler = () => log.push("twice");
        events.on("endEditing", handler);
        const off = events.on("endEditing", handler);
        events.on("endEditing", () => {
          log.push("other");
          off();
          off();
        });
      },
      [["twice", "twice", "other"], ["other"]],
    ],
  ])("%s", (_name, arrange, expected) => {
    const events = new EditingEventEmitter();
    const log: string[] = [];
    arrange(events, log);
    const emits: string[][] = [];
    for (let round = 0; round < 2; round += 1) {
      log.length = 0;
      events.emit("endEditing", { itemId: "x" });
      emits.push([...log]);
    }
    expect(emits).toEqual(expected);
  });

  it("keeps the two events apart and does nothing without handlers", () => {
    const events = new EditingEventEmitter();
    const seen: unknown[] = [];
    events.emit("startEditing", { itemId: "x", trigger: "ENTER_NEW_ITEM" });
    events.on("endEditing", (payload) => seen.push(payload));
    events.emit("startEditing", { itemId: "x", trigger: "ENTER_NEW_ITEM" });
    expect(seen).toEqual([]);
  });
});
