import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  connectorPath,
  connectorPoints,
  gradientVector,
  samePoints,
  type ConnectorPoints,
  type GradientVector,
} from "./connectorGeometry";

export interface PathConnectorProps {
  startId: string;
  endId: string;
  isLastConnector: boolean;
}

/** Quiet time after the last scroll event before the line is measured. */
const SCROLL_QUIET_MS = 10;
const ORIGIN: ConnectorPoints = { startX: 0, startY: 0, endX: 0, endY: 0 };

function rowBox(itemId: string): HTMLElement | null {
  const box = document.querySelector<HTMLElement>(
    `.item-container[data-id="${CSS.escape(itemId)}"] .item`,
  );
  return box !== null && box.offsetWidth > 0 && box.offsetHeight > 0 ? box : null;
}

function container(): HTMLElement | null {
  return document.querySelector<HTMLElement>(".columns-container");
}

// Whether a change inside the container may have moved rows (the lines' own drawing cannot).
function movesRows(records: MutationRecord[]): boolean {
  return records.some((record) => {
    const node = record.target instanceof Element ? record.target : record.target.parentElement;
    return node === null || node.closest("svg.path-connector") === null;
  });
}

/** The curved line from a path item to the next one, in the column to its right. */
export const PathConnector = memo(function PathConnector({
  startId,
  endId,
  isLastConnector,
}: PathConnectorProps) {
  const [points, setPoints] = useState<ConnectorPoints>(ORIGIN);
  const [gradient, setGradient] = useState<GradientVector>({ x1: 0, y1: 0, x2: 100, y2: 0 });
  const [visible, setVisible] = useState(false);
  const stored = useRef(points);

  const measure = useCallback(() => {
    const start = rowBox(startId);
    const end = rowBox(endId);
    if (start === null || end === null) {
      setVisible(false);
      return;
    }
    const origin = container();
    if (origin === null) return;
    const next = connectorPoints(
      start.getBoundingClientRect(),
      end.getBoundingClientRect(),
      origin.getBoundingClientRect(),
    );
    if (!samePoints(next, stored.current)) {
      stored.current = next;
      setPoints(next);
      setGradient(gradientVector(next));
    }
    setVisible(true);
  }, [startId, endId]);

  useLayoutEffect(measure, [measure]);

  useEffect(() => {
    const origin = container();
    if (origin === null) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let frame = 0;
    const nextFrame = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    const onScroll = () => {
      clearTimeout(timer);
      timer = setTimeout(nextFrame, SCROLL_QUIET_MS);
    };
    const scrollers = [origin, ...origin.querySelectorAll<HTMLElement>(".overscroll-contain")];
    for (const scroller of scrollers)
      scroller.addEventListener("scroll", onScroll, { passive: true });

    const resized = new ResizeObserver(nextFrame);
    resized.observe(origin);
    // Rows move without any scroll or resize: a row created anew after a move, a text that wraps
    // differently, a column that grows.
    const rowsResized = new ResizeObserver(nextFrame);
    for (const viewport of origin.querySelectorAll(".overscroll-contain")) {
      if (viewport.firstElementChild !== null) rowsResized.observe(viewport.firstElementChild);
    }
    for (const id of [startId, endId]) {
      const box = rowBox(id);
      if (box !== null) rowsResized.observe(box);
    }
    const changed = new MutationObserver((records) => {
      if (movesRows(records)) nextFrame();
    });
    changed.observe(origin, { childList: true, subtree: true, characterData: true });

    return () => {
      for (const scroller of scrollers) scroller.removeEventListener("scroll", onScroll);
      resized.disconnect();
      rowsResized.disconnect();
      changed.disconnect();
      clearTimeout(timer);
      cancelAnimationFrame(frame);
    };
  }, [measure, points, visible, startId, endId]);

  if (!visible) return null;
  const gradientId = `gradient-${startId}-${endId}`;
  return (
    <svg
      className="path-connector pointer-events-none absolute inset-0 z-[5] h-full w-full"
      aria-hidden="true"
    >
      <title>Connexion entre les éléments du path</title>
      {isLastConnector && (
        <defs>
          <linearGradient id={gradientId} gradientUnits="userSpaceOnUse" {...gradient}>
            <stop offset="0%" stopColor="#525252" />
            <stop offset="100%" stopColor="#3b82f6" />
          </linearGradient>
        </defs>
      )}
      <path
        d={connectorPath(points)}
        fill="none"
        stroke={isLastConnector ? `url(#${gradientId})` : "#525252"}
        strokeWidth={2}
        strokeOpacity={1}
      />
    </svg>
  );
});
