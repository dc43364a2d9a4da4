// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { KeyCap, ShortcutKeys } from "./ShortcutKeys";

afterEach(cleanup);

function drawn(shortcut: string | string[], isMac: boolean) {
  const { container } = render(<ShortcutKeys shortcut={shortcut} isMac={isMac} />);
  return Array.from(container.querySelectorAll("span > *")).map((node) => node.textContent);
}

describe("key caps", () => {
  it.each<[string | string[], boolean, string[]]>([
    ["meta+shift+z", true, ["⌘", "+", "⇧", "+", "Z"]],
    ["ctrl+y", false, ["Ctrl", "+", "Y"]],
    ["meta+enter", true, ["⌘", "+", "↵"]],
    ["ctrl+enter", false, ["Ctrl", "+", "Enter"]],
    ["delete", true, ["⌫"]],
    ["delete", false, ["Del"]],
    ["meta+home", true, ["⌘", "+", "↖"]],
    ["ctrl+end", false, ["Ctrl", "+", "End"]],
    ["insert", true, ["INSERT"]],
    ["insert", false, ["INSERT"]],
    ["esc", false, ["Esc"]],
    ["space", true, ["␣"]],
    ["space", false, ["Space"]],
    ["any", false, ["ANY"]],
    ["F1", false, ["F1"]],
    ["shift+ctrl+arrowup", false, ["Ctrl", "+", "Shift", "+", "↑"]],
    [["ctrl+c", "ctrl+x"], false, ["Ctrl", "+", "C"]],
  ])("%j on macOS %j", (shortcut, isMac, expected) => {
    expect(drawn(shortcut, isMac)).toEqual(expected);
  });

  it.each<[string, boolean, string, string]>([
    ["delete", true, "⌫", "text-[18px]"],
    ["shift", true, "⇧", "text-[14px]"],
    ["meta", true, "⌘", "text-[18px]"],
    ["c", true, "C", "text-[14px]"],
    ["Enter", false, "Enter", "text-[14px]"],
    ["meta", false, "Win", "text-[14px]"],
  ])("one cap for %j on macOS %j: %j at %s", (keyName, isMac, text, size) => {
    const { container } = render(<KeyCap keyName={keyName} isMac={isMac} />);
    const cap = container.querySelector("kbd")!;
    expect(cap.textContent).toBe(text);
    expect(cap.className).toContain(size);
  });
});
