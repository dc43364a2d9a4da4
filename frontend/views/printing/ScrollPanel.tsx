import * as ScrollArea from "@radix-ui/react-scroll-area";
import { createContext, useContext, useState, type ReactNode } from "react";

const ScrollViewport = createContext<HTMLElement | null>(null);

/** The scrolling element of the nearest panel, for content that watches what is in view. */
export function useScrollViewport(): HTMLElement | null {
  return useContext(ScrollViewport);
}

/** A scroll area filling its container, with a thin vertical scrollbar. */
export function ScrollPanel({ children }: { children: ReactNode }) {
  const [viewport, setViewport] = useState<HTMLDivElement | null>(null);
  return (
    <ScrollArea.Root className="h-full w-full overflow-hidden">
      <ScrollArea.Viewport ref={setViewport} className="h-full w-full overscroll-contain">
        <ScrollViewport.Provider value={viewport}>{children}</ScrollViewport.Provider>
      </ScrollArea.Viewport>
      <ScrollArea.Scrollbar
        orientation="vertical"
        className="box-content flex w-1 touch-none select-none py-[5px] pr-[3px]"
      >
        <ScrollArea.Thumb className="flex-1 rounded-full bg-app-border" />
      </ScrollArea.Scrollbar>
    </ScrollArea.Root>
  );
}
