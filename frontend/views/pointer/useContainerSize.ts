import { useEffect, type RefObject } from "react";
import { useStore } from "../../model/StoreContext";

/** Reports the size of the element that fills the window, from which the column count follows. */
export function useContainerSize(ref: RefObject<HTMLElement | null>): void {
  const store = useStore();
  useEffect(() => {
    const element = ref.current;
    if (element === null) return;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        store.ui.setContainerSize(entry.contentRect.width, entry.contentRect.height);
      }
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, store]);
}
