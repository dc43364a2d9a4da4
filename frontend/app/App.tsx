import { computed } from "mobx";
import { observer } from "mobx-react-lite";
import { useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { ShortcutHelpPanel } from "../commands/help/ShortcutHelpPanel";
import { useKeyboardShortcuts } from "../commands/keyboard/useKeyboardShortcuts";
import { FilesDialog } from "../files/FilesDialog";
import { NoFileOpenScreen } from "../files/NoFileOpenScreen";
import { useFileAssociation } from "../files/useFileAssociation";
import { useStore } from "../model/StoreContext";
import { PrintDialog } from "../printing/PrintDialog";
import { UpdateNotifier } from "../updater/UpdateNotifier";
import { ColumnsContainer } from "../views/columns/ColumnsContainer";
import { useEditingFocus } from "../views/editor/useEditingFocus";
import { ContextMenu } from "../views/menus/ContextMenu";
import {
  useContainerSize,
  useContextMenuTrigger,
  useDragCopyMode,
  useMouseDown,
  useMouseMove,
  useMouseUp,
} from "../views/pointer";

/** The frame of the interface: the input hooks, the columns or the start screen, the overlays. */
export const App = observer(function App() {
  const store = useStore();
  const root = useRef<HTMLDivElement>(null);
  // Only whether a drag runs, not the drag record, which changes while the pointer moves.
  const [dragging] = useState(() => computed(() => store.ui.dragging?.status === "drag"));

  useEffect(() => {
    void invoke("show_window");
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
      {store.file.hasDocument ? <ColumnsContainer /> : <NoFileOpenScreen />}
      <ContextMenu />
      <PrintDialog />
      <FilesDialog />
      <UpdateNotifier />
      <ShortcutHelpPanel />
    </div>
  );
});
