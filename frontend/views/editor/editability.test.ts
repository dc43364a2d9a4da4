// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  appendRowGroup,
  COMING_NEAR,
  fakeLaidOutGroups,
  tellSkipping,
} from "../../testing/laidOutGroups";
import { hostRowGroups } from "../items/farRows";
import { editabilityWriter } from "./editability";

// A column of `groups` groups of `rows` rows each; only the groups in `near` are laid out.
function column(groups: number, rows: number): HTMLElement[][] {
  document.body.innerHTML = "";
  return Array.from({ length: groups }, () => {
    const group = appendRowGroup(document.body);
    return Array.from({ length: rows }, () => {
      const row = group.appendChild(document.createElement("div"));
      row.className = "item-container";
      const editor = row.appendChild(document.createElement("div"));
      editor.className = "editor";
      return editor;
    });
  });
}

let near = new Set<number>();
const editable = (editors: HTMLElement[]) =>
  editors.filter((editor) => editor.hasAttribute("contenteditable")).length;

let undoFake = () => {};
let unhost = () => {};
beforeEach(() => {
  undoFake = fakeLaidOutGroups(() => near);
  // The column's content, as a column view holds it.
  unhost = hostRowGroups(document.body);
});
afterEach(() => {
  unhost();
  undoFake();
});

describe("the editability of many editors", () => {
  // Each case: the groups and rows, then writes in turn, each with the groups laid out by then;
  // the editable editors at once after the last write, and once its slices have run.
  type Case = [string, number, number, [boolean, number[]][], number, number];
  const cases: Case[] = [
    ["a small column, all at once", 4, 10, [[true, [0]]], 40, 40],
    ["a large column, the rows laid out first", 20, 50, [[true, [0, 1]]], 100, 1000],
    [
      "a large column leaving editing",
      20,
      50,
      [
        [true, [0]],
        [false, [0]],
      ],
      0,
      0,
    ],
    // The rows of a group laid out since the first write took the second at once: the first
    // write's slices must not give them back the first's value.
    [
      "a second write after a scroll",
      20,
      50,
      [
        [true, [0]],
        [false, [0, 5, 6]],
      ],
      0,
      0,
    ],
  ];
  it.each(cases)("%s", async (_, groups, rows, writes, atOnce, atLast) => {
    const editors = column(groups, rows);
    const all = new Set(editors.flat());
    const write = editabilityWriter();
    for (const [value, laidOut] of writes) {
      near = new Set(laidOut);
      write(all, value);
    }
    await Promise.resolve();
    expect(editable(editors.flat())).toBe(atOnce);
    await vi.runAllTimersAsync();
    expect(editable(editors.flat())).toBe(atLast);
  });

  // The focus an editing start gives its editor is queued before the rows are made editable, and
  // the engine's focus costs more for each text made editable just before it.
  it("makes editors editable after the microtasks queued before it, and ends it at once", async () => {
    const editors = column(4, 10).flat();
    const all = new Set(editors);
    const write = editabilityWriter();
    const atQueuedBefore: number[] = [];
    queueMicrotask(() => atQueuedBefore.push(editable(editors)));
    write(all, true);
    const atWrite = editable(editors);
    await Promise.resolve();
    expect([atWrite, atQueuedBefore, editable(editors)]).toEqual([0, [0], 40]);
    write(all, false);
    expect(editable(editors)).toBe(0);
  });

  // A row scrolled into view while the hands are busy is editable before it shows.
  it.each(COMING_NEAR)(
    "makes editable the rows of %s that comes near before its slice",
    async (_, before, kind, at, after, written) => {
      const editors = column(20, 50);
      near = new Set(before);
      editabilityWriter()(new Set(editors.flat()), true);
      await Promise.resolve();
      near = new Set(after);
      tellSkipping(document.getElementsByClassName(`row-${kind}`)[at], false);
      const groupsWritten = editors.flatMap((group, g) => (editable(group) === 50 ? [g] : []));
      expect([groupsWritten, editable(editors.flat())]).toEqual([written, written.length * 50]);
      await vi.runAllTimersAsync();
      expect(editable(editors.flat())).toBe(1000);
    },
  );

  it("goes through neither every editor nor the groups further off before the next frame", async () => {
    const editors = column(20, 50);
    near = new Set([0]);
    const all = new Set(editors.flat());
    const walked = vi.spyOn(all, Symbol.iterator);
    const groups = [...document.getElementsByClassName("row-group")];
    const searched = groups.map((group) => vi.spyOn(group, "getElementsByClassName"));
    editabilityWriter()(all, true);
    await Promise.resolve();
    expect([walked.mock.calls.length, searched.map((spy) => spy.mock.calls.length > 0)]).toEqual([
      0,
      groups.map((_, at) => at === 0),
    ]);
    await vi.runAllTimersAsync();
    expect(editable(editors.flat())).toBe(1000);
  });
});
