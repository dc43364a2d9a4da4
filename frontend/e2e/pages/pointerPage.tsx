// A test page: the pointer hooks in the application's order and the context menu, over bare rows
// and columns of fixed sizes that carry the classes and attributes the handlers look for, or over
// the application's own columns. The outline comes from `window.__outline`, set by the test before
// the page loads.
// The start-up first, as the page's entry has it: its settings hold before any other module.
import { rootStore } from "../../app/startup";
import { observer } from "mobx-react-lite";
import { runInAction } from "mobx";
import { StrictMode, useRef } from "react";
import { createRoot } from "react-dom/client";
import "../../app/index.css";
import { useKeyboardShortcuts } from "../../commands/keyboard/useKeyboardShortcuts";
import { HotkeysProvider } from "../../commands/shortcuts";
import type { Column } from "../../model/Column";
import type { ColumnItem } from "../../model/ColumnItem";
import { StoreProvider, useStore } from "../../model/StoreContext";
import { ColumnsContainer } from "../../views/columns/ColumnsContainer";
import { useEditingFocus } from "../../views/editor/useEditingFocus";
import { ContextMenu } from "../../views/menus/ContextMenu";
import {
  useContainerSize,
  useContextMenuTrigger,
  useDragCopyMode,
  useMouseDown,
  useMouseMove,
  useMouseUp,
} from "../../views/pointer";
import {
  COLUMN_WIDTH,
  FIRST_ROW_PADDING,
  HEADER_HEIGHT,
  LAST_ROW_PADDING,
  ROW_HEIGHT,
  SIDE_PADDING,
} from "./layout";
import type { TestOutline, TestPageWindow } from "./outline";

const page = window as unknown as TestPageWindow;
page.__renders = {};
page.__store = rootStore;
const headerHeight = page.__outline?.headerHeight ?? HEADER_HEIGHT;

function countRender(itemId: string): void {
  page.__renders[itemId] = (page.__renders[itemId] ?? 0) + 1;
}

const COLUMN = {
  display: "flex",
  flexDirection: "column",
  width: COLUMN_WIDTH,
  flexShrink: 0,
} as const;
const ROW_BOX = {
  display: "flex",
  alignItems: "center",
  gap: 8,
  height: ROW_HEIGHT,
  padding: "0 6px",
  boxSizing: "border-box",
} as const;
const CHECK_BOX = { display: "inline-block", width: 18, height: 18, border: "1px solid #a0a1a7" };

const TestRow = observer(function TestRow({
  columnItem,
  first,
  last,
}: {
  columnItem: ColumnItem;
  first: boolean;
  last: boolean;
}) {
  const { item } = columnItem;
  countRender(item.id);
  return (
    <div
      className="item-container"
      style={{
        display: "flex",
        flexDirection: "column",
        padding: `${first ? FIRST_ROW_PADDING : 0}px ${SIDE_PADDING}px ${last ? LAST_ROW_PADDING : 0}px`,
      }}
      data-id={item.id}
      data-state={columnItem.state}
    >
      <div className="item" style={ROW_BOX} data-id={item.id}>
        <span className="item-checkbox" style={CHECK_BOX} />
        <div className="editor">{item.text}</div>
      </div>
    </div>
  );
});

const TestColumn = observer(function TestColumn({ column }: { column: Column }) {
  if (column.disabled) return null;
  const entries = column.columnItems;
  return (
    <div className="column" style={COLUMN} data-id={column.columnId}>
      <div style={{ height: headerHeight, flexShrink: 0 }}>{column.columnId}</div>
      <div className="column-content" style={{ flex: 1 }} data-id={column.columnId}>
        {entries.map((entry, at) => (
          <TestRow
            key={entry.item.id + entry.item.position}
            columnItem={entry}
            first={at === 0}
            last={at === entries.length - 1}
          />
        ))}
      </div>
    </div>
  );
});

const TestColumns = observer(function TestColumns() {
  const { columns } = useStore();
  return (
    <div style={{ position: "relative", display: "flex", height: "100%" }}>
      <div id="context-menu-container" style={{ position: "absolute", zIndex: 20 }} />
      {columns.allColumns.map((column) => (
        <TestColumn key={column.columnId} column={column} />
      ))}
    </div>
  );
});

const TestApp = observer(function TestApp() {
  const { ui } = useStore();
  const root = useRef<HTMLDivElement>(null);
  useMouseMove();
  useMouseDown();
  useMouseUp();
  useKeyboardShortcuts();
  useDragCopyMode();
  useContextMenuTrigger();
  useContainerSize(root);
  useEditingFocus();
  const dragging = ui.dragging?.status === "drag";
  return (
    <div
      ref={root}
      style={{ display: "flex", flexDirection: "column", height: "100vh", width: "100vw" }}
      className={dragging ? "cursor-grabbing" : undefined}
    >
      {page.__outline?.rows === "views" ? <ColumnsContainer /> : <TestColumns />}
      <ContextMenu />
    </div>
  );
});

function load(outline: TestOutline): void {
  rootStore.file.setCurrentFile("/doc.vrl");
  rootStore.pool.JSONToPool(JSON.stringify(outline.items));
  runInAction(() => {
    rootStore.ui.path.replace(outline.path ?? []);
    rootStore.ui.selection.replace(outline.selection ?? []);
  });
}

load(page.__outline ?? { items: [] });
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StoreProvider store={rootStore}>
      <HotkeysProvider>
        <TestApp />
      </HotkeysProvider>
    </StoreProvider>
  </StrictMode>,
);
