import { useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import { checkMarkLength, checkMarkPoints, round } from "./checkMark";

export interface CheckBoxProps {
  checked: boolean;
  onChange?: (event: MouseEvent<Element>) => void;
  size?: number;
  strokeWidth?: number;
  checkedColor?: string;
  uncheckedColor?: string;
}

const PADDING = 2;
const SVG = "http://www.w3.org/2000/svg";
const TITLE = "Check box";

interface Look {
  size: number;
  strokeWidth: number;
  checkedColor: string;
  uncheckedColor: string;
}

type Attributes = Record<string, string | number>;

/** The box, the hover ring and the mark of an unchecked box, as shape names and attributes. */
function shapesOf({ size, strokeWidth, uncheckedColor }: Look) {
  const side = size + 4;
  const inset = round(PADDING + strokeWidth / 2);
  const markLength = round(checkMarkLength(side));
  return {
    box: {
      x: inset,
      y: inset,
      width: size - strokeWidth,
      height: size - strokeWidth,
      rx: 4,
      stroke: uncheckedColor,
      "stroke-width": strokeWidth,
    },
    ring: { x: PADDING, y: PADDING, width: size, height: size, rx: 4, stroke: uncheckedColor },
    mark: {
      points: checkMarkPoints(side),
      stroke: "none",
      "stroke-width": strokeWidth,
      "stroke-dasharray": markLength,
      "stroke-dashoffset": markLength,
    },
  };
}

/** The attributes that differ between a checked and an unchecked box. */
function checkedShapes(look: Look, checked: boolean) {
  const shapes = shapesOf(look);
  if (!checked) return shapes;
  return {
    box: shapes.box,
    ring: { ...shapes.ring, stroke: look.checkedColor },
    mark: { ...shapes.mark, stroke: look.checkedColor, "stroke-dashoffset": 0 },
  };
}

function shape(name: string, attributes: Attributes): SVGElement {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

/** The title, the box, the hover ring and the mark, drawn unchecked. */
function drawParts(look: Look): DocumentFragment {
  const { box, ring, mark } = shapesOf(look);
  const title = document.createElementNS(SVG, "title");
  title.textContent = TITLE;
  const parts = document.createDocumentFragment();
  parts.append(
    title,
    shape("rect", box),
    shape("rect", { class: "hover-ring", ...ring }),
    shape("polyline", { class: "check-mark", ...mark }),
  );
  return parts;
}

function showChecked(drawing: ParentNode, checked: boolean, look: Look): void {
  const [, , ring, mark] = drawing.children;
  const shapes = checkedShapes(look, checked);
  ring.setAttribute("stroke", String(shapes.ring.stroke));
  mark.setAttribute("stroke", String(shapes.mark.stroke));
  mark.setAttribute("stroke-dashoffset", String(shapes.mark["stroke-dashoffset"]));
}

function written(attributes: Attributes): string {
  return Object.entries(attributes)
    .map(([key, value]) => ` ${key}="${value}"`)
    .join("");
}

function markup(name: string, attributes: Attributes): string {
  return `<${name}${written(attributes)}/>`;
}

// The stylesheet's fixed drawing settings of the check box, written into a picture that does not
// see the stylesheet.
const FIXED = { fill: "none", "stroke-linecap": "round", "stroke-linejoin": "round" };
const FIXED_RING = { "stroke-width": 3, "stroke-opacity": 0.2 };

function pictureURL(side: number, shapes: string): string {
  const frame = { xmlns: SVG, width: side, height: side, viewBox: `0 0 ${side} ${side}`, ...FIXED };
  const svg = `<svg${written(frame)}>${shapes}</svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

/** The box with its mark, and the hover ring apart, as pictures for the stylesheet. */
export function checkPictures(look: Look, checked: boolean): { box: string; ring: string } {
  const side = look.size + 4;
  const { box, ring, mark } = checkedShapes(look, checked);
  const shown = checked ? markup("rect", box) + markup("polyline", mark) : markup("rect", box);
  return {
    box: pictureURL(side, shown),
    ring: pictureURL(side, markup("rect", { ...ring, ...FIXED_RING })),
  };
}

// A column shows thousands of check boxes, and an SVG drawing of its own costs each more than the
// rest of its row. A box is shown as a picture, one rule per look and state, until its state
// changes; from then on it is drawn, so that its mark draws itself in.
let pictureSheet: CSSStyleSheet | null = null;
const pictureClasses = new Map<string, string>();

function pictureClass(look: Look, checked: boolean): string {
  const key = `${look.size} ${look.strokeWidth} ${look.uncheckedColor} ${look.checkedColor} ${checked}`;
  let name = pictureClasses.get(key);
  if (name === undefined) {
    if (pictureSheet === null) {
      const element = document.createElement("style");
      document.head.append(element);
      pictureSheet = element.sheet as CSSStyleSheet;
    }
    name = `check-picture-${pictureClasses.size}`;
    const side = look.size + 4;
    const { box, ring } = checkPictures(look, checked);
    pictureSheet.insertRule(
      `.${name} { width: ${side}px; height: ${side}px; --check-box: ${box}; --check-ring: ${ring}; }`,
    );
    pictureClasses.set(key, name);
  }
  return name;
}

function CheckPicture({ look, checked, onChange }: DrawingProps) {
  return (
    <span
      className={`item-checkbox check-picture ${pictureClass(look, checked)} cursor-pointer`}
      role="img"
      title={TITLE}
      onClick={onChange}
    />
  );
}

interface DrawingProps {
  look: Look;
  checked: boolean;
  onChange?: (event: MouseEvent<Element>) => void;
}

/** The drawn box: made when the state changes, it shows the change from the state before. */
function CheckDrawing({ look, checked, onChange }: DrawingProps) {
  const { size, strokeWidth, checkedColor, uncheckedColor } = look;
  const side = size + 4;
  const drawing = useRef<SVGSVGElement>(null);
  // The shape the parts were drawn for, to tell a change of state from a change of shape.
  const drawnShape = useRef("");

  useLayoutEffect(() => {
    const element = drawing.current;
    if (element === null) return;
    const shown = { size, strokeWidth, checkedColor, uncheckedColor };
    const key = `${size} ${strokeWidth} ${uncheckedColor}`;
    if (drawnShape.current !== key) {
      const first = drawnShape.current === "";
      element.replaceChildren(drawParts(shown));
      drawnShape.current = key;
      if (first) {
        showChecked(element, !checked, shown);
        // The state before must have been styled for the mark to move from it.
        void getComputedStyle(element.children[3]).strokeDashoffset;
      }
    }
    showChecked(element, checked, shown);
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

/** A square check box whose mark draws itself in when checked. */
export function CheckBox({
  checked,
  onChange,
  size = 20,
  strokeWidth = 2,
  checkedColor = "#00aaff",
  uncheckedColor = "#e6e6e6",
}: CheckBoxProps) {
  const [shownFirst] = useState(checked);
  const [changed, setChanged] = useState(false);
  if (!changed && checked !== shownFirst) setChanged(true);
  const look = { size, strokeWidth, checkedColor, uncheckedColor };
  const Shown = changed || checked !== shownFirst ? CheckDrawing : CheckPicture;
  return <Shown look={look} checked={checked} onChange={onChange} />;
}
