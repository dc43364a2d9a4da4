// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CheckBox } from "./CheckBox";
import { piePath, ProgressCircle } from "./ProgressCircle";

describe("piePath of the row's circle (centre 11, radius 5.25)", () => {
  it.each([
    [0.25, "M 11 11 L 16.25 11 A 5.25 5.25 0 0 0 11 5.75 Z"],
    [0.5, "M 11 11 L 11 16.25 A 5.25 5.25 0 0 0 11 5.75 Z"],
    [0.75, "M 11 11 L 5.75 11 A 5.25 5.25 0 1 0 11 5.75 Z"],
  ])("at %s", (value, expected) => {
    expect(piePath(value, 11, 11, 5.25)).toBe(expected);
  });
});

function parts(container: HTMLElement) {
  const outline = container.querySelector("circle:not(.hover-ring)");
  return {
    pie: container.querySelector("path")?.getAttribute("d") ?? null,
    mark: container.querySelector("polyline")?.getAttribute("points") ?? null,
    outline: outline?.getAttribute("stroke") ?? null,
    radius: outline?.getAttribute("r") ?? null,
  };
}

// The displayed value, read back from where the pie's edge meets the circle.
function shownValue(container: HTMLElement): number {
  const d = container.querySelector("path")?.getAttribute("d") ?? "";
  const [, x, y] = /L (\S+) (\S+)/.exec(d) ?? [];
  const turn = Math.atan2(Number(x) - 11, 11 - Number(y)) / (2 * Math.PI);
  return turn < 0 ? turn + 1 : turn;
}

const row = { size: 18, strokeWidth: 1.5, outerCircleColor: "#d1d5db", progressColor: "#9ca3af" };

describe("ProgressCircle", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it.each([
    [0, { pie: null, mark: null, outline: "#d1d5db" }],
    [-1, { pie: null, mark: null, outline: "#d1d5db" }],
    [
      0.5,
      { pie: "M 11 11 L 11 16.25 A 5.25 5.25 0 0 0 11 5.75 Z", mark: null, outline: "#d1d5db" },
    ],
    [1, { pie: null, mark: "7.7,12.1 9.9,14.3 14.3,8.8", outline: "#9ca3af" }],
    [3, { pie: null, mark: "7.7,12.1 9.9,14.3 14.3,8.8", outline: "#9ca3af" }],
  ])("shows %s at once on first display", (progress, expected) => {
    const { container } = render(<ProgressCircle progress={progress} {...row} />);
    expect(parts(container)).toEqual({ ...expected, radius: "8.25" });
  });

  it("moves linearly to a new value over 500 ms, then shows the mark", () => {
    const { container, rerender } = render(<ProgressCircle progress={0.5} {...row} />);
    rerender(<ProgressCircle progress={1} {...row} />);
    // The first frame only records the start; a frame is 16 ms on the fake clock.
    act(() => vi.advanceTimersByTime(16));
    act(() => vi.advanceTimersByTime(256));
    expect(shownValue(container)).toBeCloseTo(0.5 + 0.5 * (256 / 500), 3);
    expect(parts(container).mark).toBeNull();
    act(() => vi.advanceTimersByTime(256));
    expect(parts(container)).toMatchObject({ pie: null, outline: "#9ca3af" });
    expect(parts(container).mark).not.toBeNull();
  });

  it("starts a changed target from the value shown at that moment", () => {
    const { container, rerender } = render(<ProgressCircle progress={0} {...row} />);
    rerender(<ProgressCircle progress={1} {...row} />);
    act(() => vi.advanceTimersByTime(16 + 256));
    rerender(<ProgressCircle progress={0} {...row} />);
    const reached = 256 / 500;
    act(() => vi.advanceTimersByTime(16));
    expect(shownValue(container)).toBeCloseTo(reached, 3);
    act(() => vi.advanceTimersByTime(256));
    expect(shownValue(container)).toBeCloseTo(reached * (1 - 256 / 500), 3);
  });

  it("cancels its pending frame when it goes away", () => {
    const { rerender, unmount } = render(<ProgressCircle progress={0} {...row} />);
    rerender(<ProgressCircle progress={1} {...row} />);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

// The pictures a box shows before its state changes, read back from the rule of its class.
function picturesOf(box: Element) {
  const name = [...box.classList].find((entry) => /^check-picture-\d+$/.test(entry));
  const rule = [...document.styleSheets]
    .flatMap((sheet) => [...sheet.cssRules])
    .find((entry) => entry instanceof CSSStyleRule && entry.selectorText === `.${name}`);
  const picture = (property: string) => {
    const url = (rule as CSSStyleRule).style.getPropertyValue(property);
    const text = decodeURIComponent(url.replace(/^url\("data:image\/svg\+xml,|"\)$/g, ""));
    return new DOMParser().parseFromString(text, "image/svg+xml").documentElement;
  };
  return { box: picture("--check-box"), ring: picture("--check-ring"), rule: rule as CSSStyleRule };
}

const attributesOf = (element: Element | null | undefined, names: string[]) =>
  names.map((name) => element?.getAttribute(name) ?? null);

describe("CheckBox of a row (size 18, stroke 1.5)", () => {
  afterEach(cleanup);
  const look = { size: 18, strokeWidth: 1.5, checkedColor: "#fff" };

  // Until its state changes a box is a picture: it must show what the drawing would, with the
  // stylesheet's fixed settings written into it.
  it.each([
    [true, { ring: "#fff", mark: ["7.7,12.1 9.9,14.3 14.3,8.8", "#fff", "10.155", "0"] }],
    [false, { ring: "#e6e6e6", mark: null }],
  ])("checked %s, shown as a picture", (checked, expected) => {
    const { container } = render(<CheckBox checked={checked} {...look} />);
    const shown = container.firstElementChild as Element;
    expect(container.querySelector("svg")).toBeNull();
    expect([shown.getAttribute("role"), shown.getAttribute("title")]).toEqual(["img", "Check box"]);
    expect(shown.classList).toContain("item-checkbox");
    const { box, ring, rule } = picturesOf(shown);
    expect([rule.style.width, rule.style.height]).toEqual(["22px", "22px"]);
    expect(attributesOf(box, ["viewBox", "fill", "stroke-linecap"])).toEqual([
      "0 0 22 22",
      "none",
      "round",
    ]);
    expect(attributesOf(box.querySelector("rect"), ["x", "width", "rx", "stroke"])).toEqual([
      "2.75",
      "16.5",
      "4",
      "#e6e6e6",
    ]);
    const mark = box.querySelector("polyline");
    const markShown = ["points", "stroke", "stroke-dasharray", "stroke-dashoffset"];
    expect(mark && attributesOf(mark, markShown)).toEqual(expected.mark);
    expect(
      attributesOf(ring.querySelector("rect"), ["x", "width", "stroke", "stroke-width"]),
    ).toEqual(["2", "18", expected.ring, "3"]);
  });

  // A box is drawn from its first change on, starting from the state it showed; it must then
  // follow its state, and a later box must start as a picture in its own state.
  it("is drawn once its state changes, and a later box starts from its own state", () => {
    const shown = (container: HTMLElement) => {
      const [, ring] = container.querySelectorAll("rect");
      const mark = container.querySelector("polyline");
      return [
        ring?.getAttribute("stroke"),
        mark?.getAttribute("stroke"),
        mark?.getAttribute("stroke-dashoffset"),
      ];
    };
    const checked = ["#fff", "#fff", "0"];
    const unchecked = ["#e6e6e6", "none", "10.155"];
    const first = render(<CheckBox checked={false} {...look} />);
    first.rerender(<CheckBox checked {...look} />);
    expect(first.container.querySelector("svg")?.getAttribute("viewBox")).toBe("0 0 22 22");
    expect(first.container.querySelector("svg title")?.textContent).toBe("Check box");
    expect(shown(first.container)).toEqual(checked);
    const second = render(<CheckBox checked={false} {...look} />);
    expect(second.container.querySelector("svg")).toBeNull();
    expect(
      picturesOf(second.container.firstElementChild!).box.querySelector("polyline"),
    ).toBeNull();
    first.rerender(<CheckBox checked={false} {...look} />);
    expect(shown(first.container)).toEqual(unchecked);
    // Another look draws other parts, in the state the box is in.
    first.rerender(<CheckBox checked size={15} strokeWidth={1} checkedColor="#fff" />);
    expect(first.container.querySelector("svg")?.getAttribute("viewBox")).toBe("0 0 19 19");
    expect(first.container.querySelectorAll("svg > *")).toHaveLength(4);
    expect(shown(first.container).slice(0, 2)).toEqual(["#fff", "#fff"]);
    expect(first.container.querySelector("rect")?.getAttribute("width")).toBe("14");
  });

  it("shows a box first drawn checked unchecked after its change", () => {
    const { container, rerender } = render(<CheckBox checked {...look} />);
    rerender(<CheckBox checked={false} {...look} />);
    const mark = container.querySelector("svg polyline");
    expect(attributesOf(mark, ["stroke", "stroke-dashoffset"])).toEqual(["none", "10.155"]);
  });
});
