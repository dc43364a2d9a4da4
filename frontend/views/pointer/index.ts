export { useContainerSize } from "./useContainerSize";
export { useContextMenuTrigger } from "./useContextMenuTrigger";
export { useDragCopyMode } from "./useDragCopyMode";
export { useMouseDown } from "./useMouseDown";
export { useMouseMove } from "./useMouseMove";
export { useMouseUp } from "./useMouseUp";
export { useEventListener } from "./useEventListener";
export { useThrottle } from "./useThrottle";
