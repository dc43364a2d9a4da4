// The benchmark page: a column of 1,000 rows drawn by the application's views, with the pointer
// hooks installed, and a count of the rows' renders while a drag moves over them.
import "../../app/startup";
import { runInAction } from "mobx";
import type { ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { columnDocument } from "../columnDocument";
import { createRootStore } from "../../app/RootStore";
import { StoreContext } from "../../model/StoreContext";
import { ColumnsContainer } from "../../views/columns/ColumnsContainer";
import { ItemView, type ItemViewProps } from "../../views/items/ItemView";
import {
  useContextMenuTrigger,
  useDragCopyMode,
  useMouseDown,
  useMouseMove,
  useMouseUp,
} from "../../views/pointer";
import "../../app/index.css";

const ROWS = 1000;

// The row view is a memo around its render function; counting goes in between.
let rowRenders = 0;
const memo = ItemView as unknown as { type: (props: ItemViewProps) => ReactNode };
const render = memo.type;
memo.type = function CountedItemView(props: ItemViewProps) {
  rowRenders += 1;
  return render(props);
};

function Pointer({ children }: { children: ReactNode }) {
  useMouseMove();
  useMouseDown();
  useMouseUp();
  useDragCopyMode();
  useContextMenuTrigger();
  return <>{children}</>;
}

const settle = () =>
  new Promise<void>((resolve) => setTimeout(() => requestAnimationFrame(() => resolve()), 20));

function mouse(type: string, x: number, y: number): void {
  const target = document.elementFromPoint(x, y) ?? document.body;
  target.dispatchEvent(
    new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }),
  );
}

export interface DragFigures {
  moves: number;
  rowRenders: number;
  rowsChanged: number;
}

/** Drags the first row down over the visible rows, three zones per row, one handled move each. */
async function run(): Promise<DragFigures> {
  const rows = [...document.querySelectorAll<HTMLElement>(".item-container[data-id]")];
  const first = rows[0].getBoundingClientRect();
  const x = first.left + first.width / 2;
  mouse("mousedown", x, first.top + first.height / 2);
  await settle();
  mouse("mousemove", x, first.top + first.height / 2 + 20);
  await settle();

  const changed = new Set<Node>();
  const watcher = new MutationObserver((records) => {
    for (const record of records) changed.add(record.target);
  });
  watcher.observe(document.body, { subtree: true, attributeFilter: ["data-state"] });
  const figures: DragFigures = { moves: 0, rowRenders: 0, rowsChanged: 0 };
  const visible = rows.filter((row) => row.getBoundingClientRect().bottom < window.innerHeight);
  for (const row of visible.slice(1)) {
    const box = row.getBoundingClientRect();
    for (const fraction of [0.1, 0.5, 0.9]) {
      const before = rowRenders;
      changed.clear();
      mouse("mousemove", x, box.top + fraction * box.height);
      await settle();
      for (const record of watcher.takeRecords()) changed.add(record.target);
      figures.moves += 1;
      figures.rowRenders += rowRenders - before;
      figures.rowsChanged += changed.size;
    }
  }
  watcher.disconnect();
  mouse("mouseup", x, first.top + first.height / 2);
  return figures;
}

const store = createRootStore({ desktopRuntime: false });
runInAction(() => {
  store.pool.JSONToPool(columnDocument(ROWS));
  store.file.setCurrentFile("/bench/Bench.vrl");
  store.ui.setContainerSize(1400, 900);
});
console.log = () => undefined;
createRoot(document.getElementById("root") as HTMLElement).render(
  <StoreContext.Provider value={store}>
    <Pointer>
      <ColumnsContainer />
    </Pointer>
  </StoreContext.Provider>,
);

(window as unknown as { dragBench: { run: typeof run } }).dragBench = { run };
