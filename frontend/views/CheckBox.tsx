import { useLayoutEffect, useRef, type MouseEvent } from "react";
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
const SVG = "http://www.w3.org/2000/svg";

interface Look {
  size: number;
  strokeWidth: number;
  checkedColor: string;
  uncheckedColor: string;
}

function shape(name: string, attributes: Record<string, string | number>): SVGElement {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

/** The title, the box, the hover ring and the mark, drawn unchecked. */
function drawParts({ size, strokeWidth, uncheckedColor }: Look): DocumentFragment {
  const side = size + 4;
  const inset = round(PADDING + strokeWidth / 2);
  const markLength = round(checkMarkLength(side));
  const title = document.createElementNS(SVG, "title");
  title.textContent = "Check box";
  const parts = document.createDocumentFragment();
  parts.append(
    title,
    shape("rect", {
      x: inset,
      y: inset,
      width: size - strokeWidth,
      height: size - strokeWidth,
      rx: 4,
      stroke: uncheckedColor,
      "stroke-width": strokeWidth,
    }),
    shape("rect", {
      class: "hover-ring",
      x: PADDING,
      y: PADDING,
      width: size,
      height: size,
      rx: 4,
      stroke: uncheckedColor,
    }),
    shape("polyline", {
      class: "check-mark",
      points: checkMarkPoints(side),
      stroke: "none",
      "stroke-width": strokeWidth,
      "stroke-dasharray": markLength,
      "stroke-dashoffset": markLength,
    }),
  );
  return parts;
}

function showChecked(drawing: ParentNode, checked: boolean, look: Look): void {
  const [, , ring, mark] = drawing.children;
  const markLength = round(checkMarkLength(look.size + 4));
  ring.setAttribute("stroke", checked ? look.checkedColor : look.uncheckedColor);
  mark.setAttribute("stroke", checked ? look.checkedColor : "none");
  mark.setAttribute("stroke-dashoffset", String(checked ? 0 : markLength));
}

// A column draws thousands of check boxes, and building each one's parts element by element costs
// more than the rest of its row. The parts are drawn once per look and state and copied; a box
// that changes state after it is drawn changes its own parts, so that its mark draws itself in.
const drawnParts = new Map<string, DocumentFragment>();

// What the copied parts depend on: the checked colour shows only on checked parts.
function shapeKey({ size, strokeWidth, uncheckedColor }: Look): string {
  return `${size} ${strokeWidth} ${uncheckedColor}`;
}

function partsFor(look: Look, checked: boolean): DocumentFragment {
  const key = checked ? `${shapeKey(look)} ${look.checkedColor}` : shapeKey(look);
  let parts = drawnParts.get(key);
  if (parts === undefined) {
    parts = drawParts(look);
    if (checked) showChecked(parts, true, look);
    drawnParts.set(key, parts);
  }
  return parts.cloneNode(true) as DocumentFragment;
}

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
  const drawing = useRef<SVGSVGElement>(null);
  // The shape the parts were drawn for, to tell a change of state from a change of shape.
  const drawnShape = useRef("");

  useLayoutEffect(() => {
    const element = drawing.current;
    if (element === null) return;
    const look = { size, strokeWidth, checkedColor, uncheckedColor };
    const key = shapeKey(look);
    if (drawnShape.current === key) {
      showChecked(element, checked, look);
    } else {
      element.replaceChildren(partsFor(look, checked));
      drawnShape.current = key;
    }
  }, [checked, size, strokeWidth, checkedColor, uncheckedColor]);

  return (
    <svg
      ref={drawing}
      className="item-checkbox cursor-pointer"
      width={side}
      height={side}
      viewBox={`0 0 ${side} ${side}`}
      onClick={onChange}
    />
  );
}
