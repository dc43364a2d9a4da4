import { useEffect, useRef, useState } from "react";
import { checkMarkPoints, round } from "./checkMark";

export interface ProgressCircleProps {
  progress: number;
  size?: number;
  strokeWidth?: number;
  padding?: number;
  outerCircleColor?: string;
  progressColor?: string;
}

const ANIMATION_MS = 500;

function clamp(value: number): number {
  return Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
}

/**
 * The pie for a value between 0 and 1: from the centre out to the point at value × 360 degrees
 * (0 at twelve o'clock, clockwise), back along the circle to 12 o'clock, closed.
 */
export function piePath(value: number, cx: number, cy: number, radius: number): string {
  const angle = value * 2 * Math.PI;
  const x = round(cx + radius * Math.sin(angle));
  const y = round(cy - radius * Math.cos(angle));
  const large = value * 360 > 180 ? 1 : 0;
  return `M ${cx} ${cy} L ${x} ${y} A ${radius} ${radius} 0 ${large} 0 ${cx} ${round(cy - radius)} Z`;
}

/** Follows `progress` linearly over 500 ms, one step per display frame. */
function useAnimatedValue(target: number): number {
  const [shown, setShown] = useState(target);
  const shownRef = useRef(target);
  const lastTarget = useRef(target);

  useEffect(() => {
    if (target === lastTarget.current) return;
    lastTarget.current = target;
    let frame = 0;
    let start: number | null = null;
    let from = shownRef.current;
    const step = (time: number) => {
      if (start === null) {
        start = time;
        from = shownRef.current;
      }
      const fraction = Math.min((time - start) / ANIMATION_MS, 1);
      const next = from + (target - from) * fraction;
      shownRef.current = next;
      setShown(next);
      if (fraction < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target]);

  return shown;
}

/** A circle filled clockwise as a pie by the share of finished work, and checked when all is done. */
export function ProgressCircle({
  progress,
  size = 20,
  strokeWidth = 2,
  padding = 3,
  outerCircleColor = "#e6e6e6",
  progressColor = "#00aaff",
}: ProgressCircleProps) {
  const value = useAnimatedValue(clamp(progress));
  const side = size + 4;
  const centre = side / 2;
  const outer = (size - strokeWidth) / 2;
  const pie = outer - padding;
  const done = value >= 1;
  const ringColor = done ? progressColor : outerCircleColor;
  return (
    <svg className="progress-circle" width={side} height={side} viewBox={`0 0 ${side} ${side}`}>
      <circle cx={centre} cy={centre} r={outer} stroke={ringColor} strokeWidth={strokeWidth} />
      <circle className="hover-ring" cx={centre} cy={centre} r={outer + 2} stroke={ringColor} />
      {value > 0 && !done && <path d={piePath(value, centre, centre, pie)} fill={progressColor} />}
      {done && (
        <polyline points={checkMarkPoints(side)} stroke={progressColor} strokeWidth={strokeWidth} />
      )}
    </svg>
  );
}
