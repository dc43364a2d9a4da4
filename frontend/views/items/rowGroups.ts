// A column's rows are laid out near the viewport, and watched, a group at a time. A group ends
// where a row's id says so rather than after a fixed count, so that a row added or removed changes
// the group it falls in and no other: the rows below keep their groups, and React keeps them drawn
// (a row handed to another group would be made anew, its editor with it).

/** One group in thirty-two rows, on average, starts at a row. */
const MEAN_GROUP_BITS = 5;
/** A run of rows none of whose ids starts a group is cut after this many. */
export const LONGEST_GROUP = 128;
/** One section in sixteen groups, on average, starts at a group. */
const MEAN_SECTION_BITS = 4;
/** A run of groups none of whose first ids starts a section is cut after this many. */
export const LONGEST_SECTION = 64;

export interface RowGroupSpan {
  readonly start: number;
  readonly end: number;
}

// FNV-1a over the id's characters; its top bits are mixed from all of them.
function hashOf(id: string): number {
  let hash = 0x811c9dc5;
  for (let at = 0; at < id.length; at++) hash = Math.imul(hash ^ id.charCodeAt(at), 0x01000193);
  return hash >>> 0;
}

function startsGroup(id: string): boolean {
  return hashOf(id) >>> (32 - MEAN_GROUP_BITS) === 0;
}

// A row that starts a section would start a group too.
function startsSection(id: string): boolean {
  return hashOf(id) >>> (32 - MEAN_GROUP_BITS - MEAN_SECTION_BITS) === 0;
}

/** The groups of a column whose rows hold these ids, in order. */
export function rowGroups(ids: readonly string[]): RowGroupSpan[] {
  const groups: RowGroupSpan[] = [];
  let start = 0;
  for (let at = 1; at < ids.length; at++) {
    if (at - start < LONGEST_GROUP && !startsGroup(ids[at])) continue;
    groups.push({ start, end: at });
    start = at;
  }
  if (ids.length > 0) groups.push({ start, end: ids.length });
  return groups;
}

/**
 * The sections of a column's groups, as spans of `groups`, in order: the groups are held in
 * sections that the engine skips off screen as it does the groups, so that what it goes through
 * at the top of a long column is a few dozen sections rather than every group. A section, too,
 * ends where an id says so, and a row added or removed changes no section but its own.
 */
export function rowSections(
  groups: readonly RowGroupSpan[],
  ids: readonly string[],
): RowGroupSpan[] {
  const sections: RowGroupSpan[] = [];
  let start = 0;
  for (let at = 1; at < groups.length; at++) {
    if (at - start < LONGEST_SECTION && !startsSection(ids[groups[at].start])) continue;
    sections.push({ start, end: at });
    start = at;
  }
  if (groups.length > 0) sections.push({ start, end: groups.length });
  return sections;
}
