import { describe, expect, it } from "vitest";
import { documentWith, id, item, named } from "../../testing/outline";
import { formatItemsAsText, parseTextToItems, type ParsedItem } from "./checklistFormat";

const task = (text: string, finished = false, children: ParsedItem[] = []): ParsedItem => ({
  text,
  finished,
  children,
});

describe("writing the checklist", () => {
  it.each<[string, Parameters<typeof documentWith>[0], string[], string]>([
    [
      "an item with a finished child",
      [named("Milk", "a0"), { ...named("Eggs", "a0", "Milk"), finished: true }],
      ["Milk"],
      "- [ ] Milk\n  - [x] Eggs",
    ],
    [
      "children in position order, two levels deep, then the next item",
      [
        named("A", "a0"),
        named("B", "a1"),
        named("A2", "a1", "A"),
        named("A1", "a0", "A"),
        named("A11", "a0", "A1"),
      ],
      ["A", "B"],
      "- [ ] A\n  - [ ] A1\n    - [ ] A11\n  - [ ] A2\n- [ ] B",
    ],
    [
      "an empty text, nothing after the mark's space",
      [{ id: id("e"), text: "", position: "a0" }],
      ["e"],
      "- [ ] ",
    ],
    ["a text written as stored", [named("a [x] <b>&", "a0")], ["a [x] <b>&"], "- [ ] a [x] <b>&"],
    [
      "no trashed child",
      [named("F", "a0"), { ...named("T", "a0", "F"), parent_id: "trash", trashed: true }],
      ["F"],
      "- [ ] F",
    ],
  ])("%s", (_name, records, names, expected) => {
    const store = documentWith(records);
    const items = names.map((name) => store.pool.getItemById(id(name))!);
    expect(formatItemsAsText(items, store)).toBe(expected);
  });

  it.each([
    ["an item that is its own parent", [{ ...named("A", "a0"), parent_id: id("A") }]],
    ["two items that are each other's parent", [named("A", "a0", "B"), named("B", "a0", "A")]],
    [
      "a repeated id under itself",
      [named("A", "a0"), { id: id("A"), text: "again", position: "a1", parent_id: id("A") }],
    ],
  ])("writes each item once in a cyclic document: %s", (_name, records) => {
    const store = documentWith(records);
    const text = formatItemsAsText([item(store, "A")], store);
    expect(text.split("\n").length).toBeLessThanOrEqual(2);
    expect(text.startsWith("- [ ] A")).toBe(true);
  });
});

describe("reading the checklist", () => {
  it.each<[string, string, ParsedItem[]]>([
    ["the example", "- [ ] Milk\n  - [x] Eggs", [task("Milk", false, [task("Eggs", true)])]],
    ["a capital X", "- [X] Done", [task("Done", true)]],
    [
      "lines with a bad bullet or an empty mark are skipped",
      "-[ ] no space\n* [ ] star\n- [] empty\n- no mark\n- [ ] kept",
      [task("kept")],
    ],
    [
      "a four-space indent after a top line is a child",
      "- [ ] A\n    - [ ] B",
      [task("A", false, [task("B")])],
    ],
    ["a deeper first line is still top level", "    - [ ] A\n- [ ] B", [task("A"), task("B")]],
    [
      "an empty first item leaves its children at the top level",
      "- [ ] \n  - [ ] C\n  - [ ] D",
      [task("C"), task("D")],
    ],
    [
      "an empty-text item is skipped and its children re-attach",
      "- [ ] A\n  - [ ] \n    - [ ] C\n- [ ] \n  - [ ] D\n- [ ] \n    - [ ] E",
      [task("A", false, [task("C"), task("D", false, [task("E")])])],
    ],
    ["text is trimmed", "- [ ]   Milk   ", [task("Milk")]],
    ["blank lines are dropped", "\n  \n- [ ] A\n\n  - [ ] B\n", [task("A", false, [task("B")])]],
    [
      "CR LF line ends",
      "- [ ] Milk\r\n  - [x] Eggs\r\n- [ ] Bread\r\n",
      [task("Milk", false, [task("Eggs", true)]), task("Bread")],
    ],
    ["only one carriage return per line is dropped", "- [ ] A\r\r\n- [ ] B", [task("B")]],
    [
      "a tab counts as one character of indent",
      "- [ ] A\n\t- [ ] B",
      [task("A", false, [task("B")])],
    ],
    [
      "a line at an earlier depth is a sibling of that line",
      "- [ ] A\n  - [ ] B\n    - [ ] C\n  - [ ] D",
      [task("A", false, [task("B", false, [task("C")]), task("D")])],
    ],
    ["nothing that matches", "Milk\nEggs\n\n", []],
    ["an empty text", "", []],
  ])("%s", (_name, text, expected) => {
    expect(parseTextToItems(text)).toEqual(expected);
  });

  it("reads back what it writes", () => {
    const store = documentWith([
      named("A", "a0"),
      { ...named("A1", "a0", "A"), finished: true },
      named("A11", "a0", "A1"),
      named("B", "a1"),
    ]);
    const text = formatItemsAsText([item(store, "A"), item(store, "B")], store);
    expect(parseTextToItems(text)).toEqual([
      task("A", false, [task("A1", true, [task("A11")])]),
      task("B"),
    ]);
  });
});
