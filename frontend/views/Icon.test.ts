import { describe, expect, it } from "vitest";
import { iconClassName } from "./Icon";

describe("iconClassName", () => {
  it.each([
    [{ name: "plus" }, "fa-light fa-plus"],
    [{ name: "plus", library: "regular" }, "far fa-plus"],
    [{ name: "plus", library: "solid" }, "fas fa-plus"],
    [{ name: "plus", library: "sharp-light" }, "fasl fa-plus"],
    [{ name: "plus", library: "brand" }, "fab fa-plus"],
    [{ name: "plus", library: "duotone" }, "fas fa-plus"],
    [{ name: "print", fixedWidth: true }, "fa-light fa-print fa-fw"],
    [{ name: "angle-right", rotate: 45, className: "x" }, "fa-light fa-angle-right fa-rotate-45 x"],
    [{ name: "floppy-disk  text-[0.75rem]" }, "fa-light fa-floppy-disk  text-[0.75rem]"],
  ])("%o gives %s", (props, expected) => {
    expect(iconClassName(props)).toBe(expected);
  });
});
