import { computed } from "mobx";
import { observer } from "mobx-react-lite";
import { lazy, Suspense, useEffect, useLayoutEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { useKeyboardShortcuts } from "../commands/keyboard/useKeyboardShortcuts";
import { NoFileOpenScreen } from "../views/files/NoFileOpenScreen";
import { useFileAssociation } from "../files/useFileAssociation";
import { useStore } from "../model/StoreContext";
import { useEditingFocus } from "../views/editor/useEditingFocus";
import {
  useContainerSize,
  useContextMenuTrigger,
  useDragCopyMode,
  useMouseDown,
  useMouseMove,
  useMouseUp,
} from "../views/pointer";

// What the first screen does not draw comes in chunks of its own, loaded once that screen is
// drawn, so that showing the window waits only for the start screen's code.
const loadColumns = () => import("../views/columns/ColumnsContainer");
const ColumnsContainer = lazy(() => loadColumns().then((m) => ({ default: m.ColumnsContainer })));
const Overlays = lazy(() => import("./Overlays").then((m) => ({ default: m.Overlays })));

/** The frame of the interface: the input hooks, the columns or the start screen, the overlays. */
export const App = observer(function App() {
  const store = useStore();
  const root = useRef<HTMLDivElement>(null);
  // Only whether a drag runs, not the drag record, which changes while the pointer moves.
  const [dragging] = useState(() => computed(() => store.ui.dragging?.status === "drag"));

  const [drawn, setDrawn] = useState(false);

  // Shown as the first screen is committed, before the engine lays it out and paints it: a passive
  // effect would come only after that, some 50 ms later.
  useLayoutEffect(() => {
    void invoke("show_window");
  }, []);
  useEffect(() => {
    setDrawn(true);
    // A document may be handed over at launch: its columns should not wait for their code.
    void loadColumns();
  }, []);
  // The order fixes the order of their window listeners: mouse-down selection runs before the
  // context-menu trigger.
  useMouseMove();
  useMouseDown();
  useMouseUp();
  useKeyboardShortcuts();
  useDragCopyMode();
  useContextMenuTrigger();
  useContainerSize(root);
  useFileAssociation();
  useEditingFocus();

  return (
    <div
      ref={root}
      className={`flex h-screen w-screen flex-col overflow-hidden${dragging.get() ? " cursor-grabbing" : ""}`}
    >
      {store.file.hasDocument ? (
        <Suspense>
          <ColumnsContainer />
        </Suspense>
      ) : (
        <NoFileOpenScreen />
      )}
      {drawn && (
        <Suspense>
          <Overlays />
        </Suspense>
      )}
    </div>
  );
});
