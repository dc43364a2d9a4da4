import { untracked } from "mobx";
import { observer } from "mobx-react-lite";
import { useLayoutEffect, useRef } from "react";
import { CreateChildItemCommand } from "../../commands/edit/CreateChildItemCommand";
import { Triggers } from "../../shared/triggers";
import type { Column } from "../../model/Column";
import type { ColumnItem } from "../../model/ColumnItem";
import { useStore } from "../../model/StoreContext";
import { ColumnScrollArea } from "../ColumnScrollArea";
import { RowSection, type DrawnGroup } from "../items/ItemView";
import { hostRowGroups } from "../items/farRows";
import { useQuietRowWords } from "../items/quietRows";
import { rowGroups, rowSections } from "../items/rowGroups";
import { ToolbarButton } from "../ToolbarButton";
import { ItemHeader, RootHeader } from "./ColumnHeader";

/**
 * The entries of the group `key`, as the list the group was last drawn with when they are the
 * same, so that a change elsewhere in the column leaves the group as it is.
 */
function groupEntries(
  drawn: Map<string, readonly ColumnItem[]>,
  key: string,
  rows: readonly ColumnItem[],
  start: number,
  end: number,
): readonly ColumnItem[] {
  const before = drawn.get(key);
  if (before?.length === end - start && before.every((entry, at) => entry === rows[start + at])) {
    return before;
  }
  const entries = rows.slice(start, end);
  drawn.set(key, entries);
  return entries;
}

/**
 * The groups of the section `key`, as the list the section was last drawn with when each group is
 * drawn as it was, so that the section is not drawn again.
 */
function sectionGroups(
  drawn: Map<string, readonly DrawnGroup[]>,
  key: string,
  groups: readonly DrawnGroup[],
): readonly DrawnGroup[] {
  const before = drawn.get(key);
  if (
    before?.length === groups.length &&
    before.every(
      (group, at) =>
        group.key === groups[at].key &&
        group.entries === groups[at].entries &&
        group.above === groups[at].above &&
        group.below === groups[at].below,
    )
  ) {
    return before;
  }
  drawn.set(key, groups);
  return groups;
}

// Forgets what was drawn under the keys no longer in `keys`.
function keepOnly<T>(drawn: Map<string, T>, keys: readonly string[]): void {
  if (drawn.size <= keys.length) return;
  const kept = new Set(keys);
  for (const key of drawn.keys()) if (!kept.has(key)) drawn.delete(key);
}

/** One column: its outline while a column menu entry points at it, its header and its rows. */
export const ColumnView = observer(function ColumnView({ column }: { column?: Column }) {
  const store = useStore();
  const content = useRef<HTMLDivElement>(null);
  const drawnGroups = useRef(new Map<string, readonly ColumnItem[]>()).current;
  const drawnSections = useRef(new Map<string, readonly DrawnGroup[]>()).current;
  useQuietRowWords(column, content);
  useLayoutEffect(
    () => (content.current === null ? undefined : hostRowGroups(content.current)),
    [column],
  );
  if (column === undefined) return null;
  const { ui } = store;
  const { columnId } = column;
  // A required diagnostic: every render of a column writes these two lines.
  console.log("ColumnView", columnId, column);
  // Written, not watched: a change of the path alone need not draw every column again.
  console.log(
    "path",
    untracked(() => ui.path.slice()),
  );
  const outlined = ui.contextMenu.columnId === columnId && ui.contextHoverType === "context-column";
  const rows = column.columnItems;
  // Keyed by its first row, a group keeps its rows drawn when rows above it change, and a section
  // its groups; the column's first group and section are the first whatever row heads them.
  const ids = rows.map(({ item }) => item.peek("id"));
  const spans = rowGroups(ids);
  const keys = spans.map(({ start }) => {
    const first = rows[start].item;
    return start === 0 ? "" : first.peek("id") + first.peek("position");
  });
  keepOnly(drawnGroups, keys);
  const groups: DrawnGroup[] = spans.map(({ start, end }, at) => ({
    key: keys[at],
    entries: groupEntries(drawnGroups, keys[at], rows, start, end),
    above: rows[start - 1],
    below: rows[end],
  }));
  const sections = rowSections(spans, ids).map(({ start, end }) => ({
    key: keys[start],
    groups: sectionGroups(drawnSections, keys[start], groups.slice(start, end)),
  }));
  keepOnly(
    drawnSections,
    sections.map(({ key }) => key),
  );
  const createFirst = () =>
    store.commands.executeCommand(
      new CreateChildItemCommand(Triggers.CreateItemWithColumnMenu, { parentId: columnId }),
    );
  return (
    <div
      className={`column relative h-full overflow-hidden ${column.disabled ? "hidden" : ""}`}
      data-id={columnId}
    >
      {outlined && (
        <div className="pointer-events-none absolute top-[52px] right-3 bottom-3 left-3 z-10 rounded-[6px] border border-app-background-hover" />
      )}
      {column.parentItem === undefined ? (
        <RootHeader columnId={columnId} />
      ) : (
        <ItemHeader column={column} />
      )}
      <div ref={content} className="column-content h-full w-full" data-id={columnId}>
        {rows.length > 0 ? (
          <ColumnScrollArea>
            {sections.map(({ key, groups }) => (
              <RowSection key={key} groups={groups} />
            ))}
          </ColumnScrollArea>
        ) : (
          <div className="flex flex-row justify-center pt-3">
            <ToolbarButton icon="plus" label="Create a new item" onClick={createFirst} />
          </div>
        )}
      </div>
    </div>
  );
});
