import { reaction } from "mobx";
import { observer } from "mobx-react-lite";
import { useLayoutEffect, useRef } from "react";
import type { UiStore } from "../../model/UiStore";
import { useStore } from "../../model/StoreContext";
import { PathConnectors } from "../path/PathConnectors";
import { ColumnView } from "./ColumnView";
import { useKeyboardReveal } from "./revealSelection";

// Each column is laid out and painted on its own (the stylesheet's containment), so that a key
// typed into a row lays out that column and not the whole page. The containment would also make
// the column the frame of the copy that follows the pointer in a drag, and clip it: it is lifted
// while a drag runs, written on the element rather than drawn, so the columns draw nothing again.
function useDragMark(ui: UiStore) {
  const container = useRef<HTMLDivElement>(null);
  useLayoutEffect(
    () =>
      reaction(
        () => ui.dragging?.status === "drag",
        (dragging) => container.current?.toggleAttribute("data-dragging", dragging),
        { fireImmediately: true },
      ),
    [ui],
  );
  return container;
}

/** The row of equal column slots: the root column, then the columns of the open path. */
export const ColumnsContainer = observer(function ColumnsContainer() {
  const { columns, ui } = useStore();
  useKeyboardReveal();
  const container = useDragMark(ui);
  const allColumns = columns.allColumns;
  const count = Math.max(1, ui.maxDisplayedColumns);
  // A share of the whole width each, border included, so that bordered slots are as wide as the first.
  const share = { width: `${100 / count}%` };
  const slots = [];
  for (let k = 1; k < count; k++) {
    // A required diagnostic: every render writes it once for each slot after the first.
    console.log("allColumns", allColumns);
    const column = allColumns.length > k ? allColumns[k] : undefined;
    // Only the border that closes the last shown column is drawn in the border colour.
    const border = allColumns.length > k - 1 ? "border-app-border" : "border-app-background2";
    slots.push(
      <div key={k} className={`flex min-w-0 shrink-0 flex-col border-l ${border}`} style={share}>
        {column !== undefined && <ColumnView key={column.columnId} column={column} />}
      </div>,
    );
  }
  return (
    <div
      ref={container}
      className="columns-container relative flex h-full min-h-0 w-full flex-row border-b border-app-border"
    >
      <div id="context-menu-container" className="z-20" />
      <PathConnectors enabled />
      <div className="flex min-w-0 shrink-0 flex-col bg-app-background2" style={share}>
        <ColumnView column={allColumns[0]} />
      </div>
      {slots}
    </div>
  );
});
