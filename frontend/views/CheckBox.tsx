import type { MouseEvent } from "react";
import { checkMarkLength, checkMarkPoints, round } from "./checkMark";

export interface CheckBoxProps {
  checked: boolean;
  onChange?: (event: MouseEvent<SVGSVGElement>) => void;
  size?: number;
  strokeWidth?: number;
  checkedColor?: string;
  uncheckedColor?: string;
}

const PADDING = 2;

/** A square check box whose mark draws itself in when checked. */
export function CheckBox({
  checked,
  onChange,
  size = 20,
  strokeWidth = 2,
  checkedColor = "#00aaff",
  uncheckedColor = "#e6e6e6",
}: CheckBoxProps) {
  const side = size + 4;
  const inset = round(PADDING + strokeWidth / 2);
  const markLength = round(checkMarkLength(side));
  return (
    <svg
      className="item-checkbox cursor-pointer"
      width={side}
      height={side}
      viewBox={`0 0 ${side} ${side}`}
      onClick={onChange}
    >
      <title>Check box</title>
      <rect
        x={inset}
        y={inset}
        width={size - strokeWidth}
        height={size - strokeWidth}
        rx={4}
        stroke={uncheckedColor}
        strokeWidth={strokeWidth}
      />
      <rect
        className="hover-ring"
        x={PADDING}
        y={PADDING}
        width={size}
        height={size}
        rx={4}
        stroke={checked ? checkedColor : uncheckedColor}
      />
      <polyline
        className="check-mark"
        points={checkMarkPoints(side)}
        stroke={checked ? checkedColor : "none"}
        strokeWidth={strokeWidth}
        strokeDasharray={markLength}
        strokeDashoffset={checked ? 0 : markLength}
      />
    </svg>
  );
}
