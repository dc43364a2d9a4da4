// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { laidOut } from "./farRows";

// The engine tells a group's skipping as it changes; asked instead, it first brings the style of
// the whole page up to date, which after a write to many rows costs as much as a frame.
function told(group: Element, skipped: boolean): void {
  group.dispatchEvent(Object.assign(new Event("contentvisibilityautostatechange"), { skipped }));
}

describe("whether a group's rows are laid out", () => {
  afterEach(() => {
    delete (HTMLElement.prototype as { checkVisibility?: unknown }).checkVisibility;
  });

  type Case = [string, boolean[], boolean, boolean, boolean, boolean];
  // Each case: what the engine told in turn, whether the group draws unclipped, what it answers
  // when asked; whether the group counts as laid out, and whether it was asked.
  const cases: Case[] = [
    ["told it is shown", [false], false, false, true, false],
    ["told it is skipped", [true], false, true, false, false],
    ["told skipped, then shown", [true, false], false, false, true, false],
    ["told shown, then skipped", [false, true], false, true, false, false],
    ["never told", [], false, true, true, true],
    ["never told, and skipped when asked", [], false, false, false, true],
    // Drawn unclipped, the group skips nothing any more, whatever it was told before.
    ["told skipped, then drawn unclipped", [true], true, false, true, false],
  ];

  it.each(cases)("%s", (_, events, unclipped, answer, expected, asked) => {
    const check = vi.fn(() => answer);
    Object.defineProperty(HTMLElement.prototype, "checkVisibility", {
      configurable: true,
      value: check,
    });
    const group = document.body.appendChild(document.createElement("div"));
    group.className = "row-group";
    group.appendChild(document.createElement("div")).className = "item-container";
    for (const skipped of events) told(group, skipped);
    if (unclipped) group.setAttribute("data-unclipped", "");
    expect(laidOut(group)).toBe(expected);
    expect(check.mock.calls.length > 0).toBe(asked);
    group.remove();
  });
});
