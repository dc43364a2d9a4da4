import { describe, expect, it } from "vitest";
import { generateId } from "../../model/ids";
import { LONGEST_GROUP, LONGEST_SECTION, rowGroups, rowSections } from "./rowGroups";

const members = (ids: string[]) => rowGroups(ids).map(({ start, end }) => ids.slice(start, end));

// A row added or removed at the top or at `middle`.
const changesAt = (middle: number): [string, (list: string[]) => void][] => [
  ["added at the top", (list) => void list.splice(0, 0, generateId())],
  ["added in the middle", (list) => void list.splice(middle, 0, generateId())],
  ["removed from the middle", (list) => void list.splice(middle, 1)],
  ["removed at the top", (list) => void list.splice(0, 1)],
];

// How many of the runs of rows `runsOf` makes of `ids` are gone once `change` is made to them.
function goneAfter(
  runsOf: (list: string[]) => string[][],
  ids: string[],
  change: (list: string[]) => void,
): number {
  const changed = ids.slice();
  change(changed);
  const after = new Set(runsOf(changed).map((run) => run.join()));
  return runsOf(ids).filter((run) => !after.has(run.join())).length;
}

describe("rowGroups", () => {
  const ids = Array.from({ length: 2000 }, () => generateId());

  it("covers every row once, in order, in groups no longer than the longest", () => {
    const groups = members(ids);
    expect(groups.flat()).toEqual(ids);
    expect(Math.max(...groups.map((group) => group.length))).toBeLessThanOrEqual(LONGEST_GROUP);
    // About a viewport and a half each, so that a long column has a few dozen, not thousands.
    expect(groups.length).toBeGreaterThan(2000 / 128);
    expect(groups.length).toBeLessThan(2000 / 8);
  });

  it.each(changesAt(1000))("keeps the groups of the rows away from a row %s", (_case, change) => {
    // Only the group the change falls in, and those it splits off or joins, differ; a run of
    // ids that starts no group is cut by count, and the cuts after the change may move with it.
    expect(goneAfter(members, ids, change)).toBeLessThanOrEqual(3);
  });

  it("makes no groups of no rows", () => {
    expect(rowGroups([])).toEqual([]);
  });
});

describe("rowSections", () => {
  const ids = Array.from({ length: 20_000 }, () => generateId());
  // The rows of each section.
  const sectionsOf = (list: string[]) => {
    const groups = rowGroups(list);
    return rowSections(groups, list).map(({ start, end }) =>
      list.slice(groups[start].start, groups[end - 1].end),
    );
  };

  it("covers every group once, in order, in sections no longer than the longest", () => {
    const groups = rowGroups(ids);
    const sections = rowSections(groups, ids);
    expect(sections.flatMap(({ start, end }) => groups.slice(start, end))).toEqual(groups);
    const sizes = sections.map(({ start, end }) => end - start);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(LONGEST_SECTION);
    // A few dozen in a column of twenty thousand rows.
    expect(sections.length).toBeGreaterThan(groups.length / 64);
    expect(sections.length).toBeLessThan(groups.length / 4);
  });

  it.each(changesAt(10_000))(
    "keeps the sections of the rows away from a row %s",
    (_case, change) => {
      // As with groups: the section the change falls in, and those it splits off, joins or moves
      // the cuts of.
      expect(goneAfter(sectionsOf, ids, change)).toBeLessThanOrEqual(3);
    },
  );

  it("makes no sections of no groups", () => {
    expect(rowSections([], [])).toEqual([]);
  });
});
