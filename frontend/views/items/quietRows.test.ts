// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  appendRowGroup,
  COMING_NEAR,
  fakeLaidOutGroups,
  tellSkipping,
} from "../../testing/laidOutGroups";
import type { Column } from "../../model/Column";
import type { RowState } from "../../model/ColumnItem";
import { quietWordsWriter } from "./quietRows";

// A column's content of `groups` groups of `rows` rows each, every row showing "none", and the
// column's entries, whose words the test sets; only the groups in `near` are laid out.
function column(groups: number, rows: number) {
  document.body.innerHTML = "";
  const content = document.body.appendChild(document.createElement("div"));
  const entries: { item: { peek: () => string }; state: RowState }[] = [];
  for (let g = 0; g < groups; g++) {
    const group = appendRowGroup(content);
    for (let r = 0; r < rows; r++) {
      const id = `row${g * rows + r}`;
      const row = group.appendChild(document.createElement("div"));
      row.className = "item-container";
      row.setAttribute("data-id", id);
      row.setAttribute("data-state", "none");
      entries.push({ item: { peek: () => id }, state: "none" });
    }
  }
  return { content, entries, columnOf: () => ({ columnItems: entries }) as unknown as Column };
}

let near = new Set<number>();
const words = (content: HTMLElement) =>
  [...content.getElementsByClassName("item-container")].map((row) =>
    row.getAttribute("data-state"),
  );
const count = (shown: (string | null)[], word: string) =>
  shown.filter((each) => each === word).length;

let undoFake = () => {};
beforeEach(() => {
  undoFake = fakeLaidOutGroups(() => near);
});
afterEach(() => undoFake());

describe("the words of a column's quiet rows", () => {
  // Each case: groups and rows, then writes in turn (the entries' word, the groups laid out by
  // then); the rows showing "can-editing" at once after the last write, and once its slices ran.
  type Case = [string, number, number, [RowState, number[]][], number, number];
  const cases: Case[] = [
    ["a small column, all at once", 4, 10, [["can-editing", [0]]], 40, 40],
    ["a large column, the rows laid out first", 20, 50, [["can-editing", [0, 1]]], 100, 1000],
    // The second write's word holds in the end: the first's slices stop.
    [
      "a large column entering editing, then leaving it",
      20,
      50,
      [
        ["can-editing", [0]],
        ["none", [0, 5]],
      ],
      0,
      0,
    ],
  ];
  it.each(cases)("%s", async (_, groups, rows, writes, atOnce, atLast) => {
    const { content, entries, columnOf } = column(groups, rows);
    const write = quietWordsWriter();
    for (const [word, laidOut] of writes) {
      near = new Set(laidOut);
      for (const entry of entries) entry.state = word;
      write(columnOf(), content);
    }
    expect(count(words(content), "can-editing")).toBe(atOnce);
    await vi.runAllTimersAsync();
    expect(count(words(content), "can-editing")).toBe(atLast);
  });

  it("leaves alone a far row its own view has drawn with a word of its look", async () => {
    const { content, entries, columnOf } = column(20, 50);
    near = new Set([0]);
    for (const entry of entries) entry.state = "can-editing";
    quietWordsWriter()(columnOf(), content);
    const far = content.querySelector('[data-id="row900"]')!;
    far.setAttribute("data-state", "selected");
    await vi.runAllTimersAsync();
    expect([far.getAttribute("data-state"), count(words(content), "can-editing")]).toEqual([
      "selected",
      999,
    ]);
  });

  // Rows scrolled into view while the hands are busy get their word before they show.
  it.each(COMING_NEAR)(
    "writes the rows of %s that comes near before its slice",
    async (_, before, kind, at, after, written) => {
      const { content, entries, columnOf } = column(20, 50);
      near = new Set(before);
      for (const entry of entries) entry.state = "can-editing";
      quietWordsWriter()(columnOf(), content);
      near = new Set(after);
      tellSkipping(content.getElementsByClassName(`row-${kind}`)[at], false);
      const rows = words(content);
      const groupsWritten = [...Array(20).keys()].filter(
        (group) => count(rows.slice(group * 50, group * 50 + 50), "can-editing") === 50,
      );
      expect([groupsWritten, count(rows, "can-editing")]).toEqual([written, written.length * 50]);
      await vi.runAllTimersAsync();
      expect(count(words(content), "can-editing")).toBe(1000);
    },
  );

  // A long column's far sections are passed over whole: their rows still take each its own word,
  // in the slices, or as a group of them comes near.
  it.each([
    ["in the slices", null],
    ["as a group of a section skipped whole comes near", 9],
  ])("gives the rows of the sections skipped whole each its own word %s", async (_, comes) => {
    const { content, entries, columnOf } = column(20, 50);
    const sections = [...content.getElementsByClassName("row-section")];
    near = new Set([0]);
    for (const section of sections.slice(1)) tellSkipping(section, true);
    entries.forEach((entry, at) => (entry.state = at % 3 === 0 ? "dragging" : "can-editing"));
    quietWordsWriter()(columnOf(), content);
    if (comes !== null) {
      near = new Set([0, comes]);
      tellSkipping(sections[Math.floor(comes / 4)], false);
      const group = words(content).slice(comes * 50, comes * 50 + 50);
      expect(group).toEqual(entries.slice(comes * 50, comes * 50 + 50).map((e) => e.state));
    }
    await vi.runAllTimersAsync();
    expect(words(content)).toEqual(entries.map((entry) => entry.state));
  });

  it("writes a group coming near with the word of the latest write only", async () => {
    const { content, entries, columnOf } = column(20, 50);
    const write = quietWordsWriter();
    near = new Set([0]);
    for (const entry of entries) entry.state = "can-editing";
    write(columnOf(), content);
    for (const entry of entries) entry.state = "none";
    write(columnOf(), content);
    near = new Set([0, 7]);
    tellSkipping(content.getElementsByClassName("row-group")[7], false);
    expect(count(words(content), "can-editing")).toBe(0);
  });

  it("reads each far row's word when it writes it", async () => {
    const { content, entries, columnOf } = column(20, 50);
    near = new Set([0]);
    for (const entry of entries) entry.state = "can-editing";
    quietWordsWriter()(columnOf(), content);
    entries[900].state = "dragging";
    await vi.runAllTimersAsync();
    expect(content.querySelector('[data-id="row900"]')?.getAttribute("data-state")).toBe(
      "dragging",
    );
  });

  it("looks at no row of a group further off before the next frame", async () => {
    const { content, entries, columnOf } = column(20, 50);
    near = new Set([0]);
    for (const entry of entries) entry.state = "can-editing";
    const groups = [...content.getElementsByClassName("row-group")];
    const read = groups.map((group) => vi.spyOn(group, "children", "get"));
    quietWordsWriter()(columnOf(), content);
    expect(read.map((spy) => spy.mock.calls.length > 0)).toEqual(groups.map((_, at) => at === 0));
    await vi.runAllTimersAsync();
    expect(count(words(content), "can-editing")).toBe(1000);
  });

  // A dragged row's copy stands in its group beside the rows, and must not shift the places of
  // the rows after it.
  it.each([
    ["in a group laid out", [0, 1]],
    ["in a group further off", [1]],
  ])("gives each row its own word with a dragged row's copy %s", async (_name, laidOut) => {
    const { content, entries, columnOf } = column(20, 50);
    const copy = document.createElement("div");
    copy.className = "drag-copy";
    content.children[0].insertBefore(copy, content.children[0].children[3]);
    near = new Set(laidOut);
    entries.forEach((entry, at) => (entry.state = at % 2 === 0 ? "can-editing" : "dragging"));
    quietWordsWriter()(columnOf(), content);
    await vi.runAllTimersAsync();
    expect(words(content)).toEqual(entries.map((entry) => entry.state));
  });
});
