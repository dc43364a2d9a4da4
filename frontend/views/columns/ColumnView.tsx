import { untracked } from "mobx";
import { observer } from "mobx-react-lite";
import { useLayoutEffect, useRef } from "react";
import { CreateChildItemCommand } from "../../commands/edit/CreateChildItemCommand";
import { Triggers } from "../../shared/triggers";
import type { Column } from "../../model/Column";
import type { ColumnItem } from "../../model/ColumnItem";
import { useStore } from "../../model/StoreContext";
import { ColumnScrollArea } from "../ColumnScrollArea";
import { RowGroup } from "../items/ItemView";
import { hostRowGroups } from "../items/farRows";
import { useQuietRowWords } from "../items/quietRows";
import { rowGroups } from "../items/rowGroups";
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

/** One column: its outline while a column menu entry points at it, its header and its rows. */
export const ColumnView = observer(function ColumnView({ column }: { column?: Column }) {
  const store = useStore();
  const content = useRef<HTMLDivElement>(null);
  const drawnGroups = useRef(new Map<string, readonly ColumnItem[]>()).current;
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
  // Keyed by its first row, a group keeps its rows drawn when rows above it change; the column's
  // first group is the first whatever row heads it.
  const groups = rowGroups(rows.map(({ item }) => item.peek("id"))).map(({ start, end }) => {
    const first = rows[start].item;
    return { key: start === 0 ? "" : first.peek("id") + first.peek("position"), start, end };
  });
  if (drawnGroups.size > groups.length) {
    const keys = new Set(groups.map(({ key }) => key));
    for (const key of drawnGroups.keys()) if (!keys.has(key)) drawnGroups.delete(key);
  }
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
            {groups.map(({ key, start, end }) => (
              <RowGroup
                key={key}
                entries={groupEntries(drawnGroups, key, rows, start, end)}
                above={rows[start - 1]}
                below={rows[end]}
              />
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
