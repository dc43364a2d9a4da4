import * as ScrollArea from "@radix-ui/react-scroll-area";
import type { ReactNode } from "react";

// The viewport scrolls from its first drawing on. The primitive would switch it from hidden to
// scrolling once its scrollbar has mounted, which lays every row out a second time.
const SCROLLING = { overflowY: "scroll" } as const;

/** The vertical scroll area of a column's rows (and of the shortcut help): a thin thumb shown only
 * while the content overflows, and no scroll chaining past either end. */
export function ColumnScrollArea({ children }: { children?: ReactNode }) {
  return (
    <ScrollArea.Root type="auto" className="relative h-full w-full overflow-hidden">
      <ScrollArea.Viewport className="overscroll-contain h-full w-full" style={SCROLLING}>
        {children}
      </ScrollArea.Viewport>
      <ScrollArea.Scrollbar
        orientation="vertical"
        className="flex h-full w-[7px] touch-none select-none border-l border-l-transparent py-[2px] pr-[2px]"
      >
        <ScrollArea.Thumb className="relative flex-1 rounded-full bg-app-border" />
      </ScrollArea.Scrollbar>
    </ScrollArea.Root>
  );
}
