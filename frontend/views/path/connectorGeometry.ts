export interface Box {
  left: number;
  right: number;
  top: number;
  height: number;
}

export interface ConnectorPoints {
  startX: number;
  startY: number;
  endX: number;
  endY: number;
}

export interface GradientVector {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

/** Below this vertical distance a line counts as level, and its gradient gets a height of its own. */
const LEVEL_DISTANCE = 5;
const LEVEL_GRADIENT_RISE = 10;

/**
 * The line's ends in the container's space: one pixel inside the start row's right edge, and on the
 * end row's left edge, each at its row's vertical middle.
 */
export function connectorPoints(start: Box, end: Box, container: Box): ConnectorPoints {
  return {
    startX: start.right - container.left - 1,
    startY: start.top + start.height / 2 - container.top,
    endX: end.left - container.left,
    endY: end.top + end.height / 2 - container.top,
  };
}

// A level line's gradient would have no height and so show no colour change across the stroke.
export function gradientVector({ startX, startY, endX, endY }: ConnectorPoints): GradientVector {
  if (Math.abs(endY - startY) < LEVEL_DISTANCE) {
    return { x1: startX, y1: startY, x2: endX, y2: startY + LEVEL_GRADIENT_RISE };
  }
  return { x1: startX, y1: startY, x2: endX, y2: endY };
}

/** A curve that leaves the start row and meets the end row horizontally, bending midway. */
export function connectorPath({ startX, startY, endX, endY }: ConnectorPoints): string {
  const middle = startX + (endX - startX) * 0.5;
  return `M ${startX} ${startY} C ${middle} ${startY}, ${middle} ${endY}, ${endX} ${endY}`;
}

export function samePoints(a: ConnectorPoints, b: ConnectorPoints): boolean {
  return a.startX === b.startX && a.startY === b.startY && a.endX === b.endX && a.endY === b.endY;
}
