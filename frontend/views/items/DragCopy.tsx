import { observer } from "mobx-react-lite";
import type { Item } from "../../model/Item";
import { useStore } from "../../model/StoreContext";
import { CheckBox } from "../CheckBox";
import { Icon } from "../Icon";

/** The copy of a dragged row that follows the pointer; only the dragged row mounts it. */
export const DragCopy = observer(function DragCopy({ item }: { item: Item }) {
  const { ui } = useStore();
  const dragging = ui.dragging;
  if (dragging === null) return null;
  const { pageX, pageY } = ui.mousePosition;
  const count = ui.selection.length;
  return (
    <div
      className="drag-copy pointer-events-none fixed z-50"
      style={{
        left: pageX - dragging.cloneOffsetX,
        top: pageY - dragging.cloneOffsetY,
        width: dragging.cloneWidth,
        height: dragging.cloneHeight,
      }}
    >
      <div className="bg-transparent opacity-30">
        <div className="flex w-full flex-row items-center gap-1 rounded-[4px] border border-app-accent bg-app-background2 px-1.5 py-1">
          <CheckBox checked={item.finished} size={15} strokeWidth={1} />
          <span className="min-w-0 flex-1 [overflow-wrap:anywhere]">{item.text}</span>
        </div>
      </div>
      {count > 1 && (
        <div className="drag-copy-count absolute -top-[10px] -right-[10px] flex size-6 items-center justify-center rounded-full border border-app-accent bg-app-background2 text-[0.6rem] text-app-accent">
          {count}
        </div>
      )}
      {dragging.isCopy && (
        <div className="absolute top-0 -left-[30px] flex h-full w-6 items-center justify-center">
          <Icon name="copy" fixedWidth className="text-[20px] text-app-accent" />
        </div>
      )}
    </div>
  );
});
