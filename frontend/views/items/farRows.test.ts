// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { tellSkipping as told } from "../../testing/laidOutGroups";
import { laidOut } from "./farRows";

// The engine tells a group's skipping as it changes; asked instead, it first brings the style of
// the whole page up to date, which after a write to many rows costs as much as a frame.

describe("whether a group's rows are laid out", () => {
  afterEach(() => {
    delete (HTMLElement.prototype as { checkVisibility?: unknown }).checkVisibility;
  });

  type Case = [string, boolean[], boolean[], boolean, boolean, boolean, boolean];
  // Each case: what the engine told of the group in turn, and of its section; whether the group is
  // drawn unclipped, what it answers when asked; whether the group counts as laid out, and
  // whether it was asked.
  const cases: Case[] = [
    ["told it is shown", [false], [false], false, false, true, false],
    ["told it is skipped", [true], [false], false, true, false, false],
    ["told skipped, then shown", [true, false], [false], false, false, true, false],
    ["told shown, then skipped", [false, true], [false], false, true, false, false],
    ["never told", [], [false], false, true, true, true],
    ["never told, and skipped when asked", [], [false], false, false, false, true],
    // A section skipped skips its groups, whatever they were told last.
    ["told shown, in a section told skipped", [false], [true], false, true, false, false],
    ["told shown, in a section shown again", [false], [true, false], false, false, true, false],
    ["told shown, in a section never told", [false], [], false, false, false, true],
    // Drawn unclipped, the group skips nothing any more, nor does its section.
    ["told skipped, then drawn unclipped", [true], [true], true, false, true, false],
  ];

  it.each(cases)("%s", (_, events, sectionEvents, unclipped, answer, expected, asked) => {
    const check = vi.fn(() => answer);
    Object.defineProperty(HTMLElement.prototype, "checkVisibility", {
      configurable: true,
      value: check,
    });
    const section = document.body.appendChild(document.createElement("div"));
    section.className = "row-section";
    const group = section.appendChild(document.createElement("div"));
    group.className = "row-group";
    group.appendChild(document.createElement("div")).className = "item-container";
    for (const skipped of sectionEvents) told(section, skipped);
    for (const skipped of events) told(group, skipped);
    if (unclipped) group.setAttribute("data-unclipped", "");
    expect(laidOut(group)).toBe(expected);
    expect(check.mock.calls.length > 0).toBe(asked);
    section.remove();
  });
});
