import { computed } from "mobx";
import { observer } from "mobx-react-lite";
import { useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { ShortcutHelpPanel } from "../commands/help/ShortcutHelpPanel";
import { useKeyboardShortcuts } from "../commands/keyboard/useKeyboardShortcuts";
import { useStore } from "../model/StoreContext";
import { ColumnsContainer } from "../views/columns/ColumnsContainer";

/** The frame of the interface: the input hooks, the columns or the start screen, the overlays. */
export const App = observer(function App() {
  const store = useStore();
  const root = useRef<HTMLDivElement>(null);
  const [dragging] = useState(() => computed(() => store.ui.dragging?.status === "drag"));

  useEffect(() => {
    void invoke("show_window");
  }, []);
  useKeyboardShortcuts();

  return (
    <div
      ref={root}
      className={`flex h-screen w-screen flex-col overflow-hidden${dragging.get() ? " cursor-grabbing" : ""}`}
    >
      {store.file.hasDocument && <ColumnsContainer />}
      <ShortcutHelpPanel />
    </div>
  );
});
