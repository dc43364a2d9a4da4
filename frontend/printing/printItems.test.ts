import { describe, expect, it } from "vitest";
import type { RootStore } from "../app/RootStore";
import { id, quietConsole, storeWith, type FixtureRecord } from "../testing/testSupport";
import {
  buildPrintItems,
  countPrintLines,
  getBreadcrumb,
  truncateText,
  type PrintItem,
} from "./printItems";

// A record whose text is its name and whose id is made from it.
function named(name: string, parent: string | null, position: string, extra = {}): FixtureRecord {
  return {
    id: id(name),
    parent_id: parent === null ? "root" : id(parent),
    position,
    text: name,
    ...extra,
  };
}

// House: Sweep, Kitchen (Plates, Oven), Windows; then Shop at the top.
function house(): RootStore {
  return storeWith([
    named("House", null, "a0"),
    named("Sweep", "House", "a0"),
    named("Kitchen", "House", "a1"),
    named("Plates", "Kitchen", "a0"),
    named("Oven", "Kitchen", "a1"),
    named("Windows", "House", "a2"),
    named("Shop", null, "a1"),
  ]);
}

/** A ticket as one line: title, then <breadcrumb> and [checklist] when present. */
function line(ticket: PrintItem): string {
  const parts = [ticket.title];
  if (ticket.breadcrumb.length > 0) parts.push(`<${ticket.breadcrumb.join("/")}>`);
  if (ticket.checklist.length > 0) parts.push(`[${ticket.checklist.join(", ")}]`);
  return parts.join(" ");
}

function lines(store: RootStore, names: string[], option: string, breadcrumb: boolean): string[] {
  return buildPrintItems(names.map(id), option, breadcrumb, store).map(line);
}

describe("the House and Shop outline, Shop selected before House", () => {
  it.each<[string, boolean, string[]]>([
    ["individual", true, ["Shop"]],
    ["individual", false, ["Shop"]],
    [
      "individual_recursive",
      true,
      [
        "Sweep <House>",
        "Plates <House/Kitchen>",
        "Oven <House/Kitchen>",
        "Windows <House>",
        "Shop",
      ],
    ],
    ["individual_recursive", false, ["Sweep", "Plates", "Oven", "Windows", "Shop"]],
    ["folder_or_task", true, ["Shop", "House [Sweep, Windows]"]],
    ["folder_or_task", false, ["Shop", "House [Sweep, Windows]"]],
    [
      "folder_or_task_recursive",
      true,
      ["Shop", "House [Sweep, Windows]", "Kitchen <House> [Plates, Oven]"],
    ],
    [
      "folder_or_task_recursive",
      false,
      ["Shop", "House [Sweep, Windows]", "Kitchen [Plates, Oven]"],
    ],
    ["a value outside the four", true, []],
  ])("%s, breadcrumb %s", (option, breadcrumb, expected) => {
    expect(lines(house(), ["Shop", "House"], option, breadcrumb)).toEqual(expected);
  });

  it("makes tickets with their fields in order and the item's id", () => {
    const [ticket] = buildPrintItems([id("Kitchen")], "folder_or_task", true, house());
    expect(Object.keys(ticket)).toEqual(["id", "title", "checklist", "breadcrumb"]);
    expect(ticket.id).toBe(id("Kitchen"));
  });

  it("logs the sorted ids", () => {
    const { log } = quietConsole();
    buildPrintItems([id("Shop"), id("nobody"), id("House")], "individual", true, house());
    expect(log).toHaveBeenCalledWith("sortedFirstLevelItemsId", [id("House"), id("Shop")]);
  });
});

describe("what is chosen and in which order", () => {
  const options = [
    "individual",
    "individual_recursive",
    "folder_or_task",
    "folder_or_task_recursive",
  ];

  it.each(options)("no ids and ids of no item give no tickets under %s", (option) => {
    expect(lines(house(), [], option, true)).toEqual([]);
    expect(lines(house(), ["nobody"], option, true)).toEqual([]);
  });

  it("prints in position order whatever the order of selection; equal keys keep it", () => {
    const store = storeWith([
      named("A", null, "a0"),
      named("B", null, "a1"),
      named("C", null, "a2"),
      named("Twin1", null, "a5"),
      named("Twin2", null, "a5"),
    ]);
    expect(lines(store, ["C", "A", "B"], "individual", true)).toEqual(["A", "B", "C"]);
    expect(lines(store, ["Twin2", "Twin1"], "individual", true)).toEqual(["Twin2", "Twin1"]);
    expect(lines(store, ["Twin1", "Twin2"], "individual", true)).toEqual(["Twin1", "Twin2"]);
  });

  it("puts the chosen tasks before every folder ticket, even a folder standing above them", () => {
    expect(lines(house(), ["Windows", "Kitchen", "Sweep"], "folder_or_task", false)).toEqual([
      "Sweep",
      "Windows",
      "Kitchen [Plates, Oven]",
    ]);
  });

  it("ignores selected folders under individual", () => {
    expect(lines(house(), ["House", "Kitchen"], "individual", true)).toEqual([]);
  });

  it("keeps an item reached twice as two tickets", () => {
    expect(lines(house(), ["Kitchen", "Oven"], "individual_recursive", false)).toEqual([
      "Plates",
      "Oven",
      "Oven",
    ]);
  });

  it("prints finished items like the others", () => {
    const store = storeWith([
      named("List", null, "a0"),
      named("Done", "List", "a0", { finished: true }),
      named("Open", "List", "a1"),
    ]);
    expect(lines(store, ["List"], "folder_or_task", false)).toEqual(["List [Done, Open]"]);
    expect(lines(store, ["Done"], "individual", false)).toEqual(["Done"]);
  });
});

describe("folders and tasks decided from the pool of the moment", () => {
  // Attic's only child is trashed; Cellar holds only the folders Shelf and Crate.
  function store(): RootStore {
    return storeWith([
      named("Attic", null, "a0"),
      { ...named("Gone", "Attic", "a0"), parent_id: "trash", trashed: true },
      named("Cellar", null, "a1"),
      named("Shelf", "Cellar", "a0"),
      named("Jar", "Shelf", "a0"),
      named("Crate", "Cellar", "a1"),
      named("Bottle", "Crate", "a0"),
      named("Loft", null, "a2"),
      named("Box", "Loft", "a0"),
      named("Attic2", "Loft", "a1"),
      { ...named("Gone2", "Attic2", "a0"), parent_id: "trash", trashed: true },
    ]);
  }

  it.each<[string, string[], string, string[]]>([
    ["a folder emptied into the trash is a task", ["Attic"], "individual", ["Attic"]],
    [
      "an emptied folder is listed on its folder's ticket",
      ["Loft"],
      "folder_or_task",
      ["Loft [Box, Attic2]"],
    ],
    ["a folder of folders gives no ticket", ["Cellar"], "folder_or_task", []],
    [
      "its sub-folders still do when walked",
      ["Cellar"],
      "folder_or_task_recursive",
      ["Shelf <Cellar> [Jar]", "Crate <Cellar> [Bottle]"],
    ],
  ])("%s", (_, names, option, expected) => {
    expect(lines(store(), names, option, true)).toEqual(expected);
  });
});

describe("getBreadcrumb", () => {
  it.each<[string, FixtureRecord[], string, string[]]>([
    ["a top-level item has none", [named("Top", null, "a0")], "Top", []],
    [
      "three ancestors, top-level first",
      [
        named("L1", null, "a0"),
        named("L2", "L1", "a0"),
        named("L3", "L2", "a0"),
        named("Task", "L3", "a0"),
      ],
      "Task",
      ["L1", "L2", "L3"],
    ],
    ["an unknown id", [], "nobody", []],
    [
      "a missing ancestor keeps the nearer ones",
      [named("Near", "Lost", "a0"), named("Task", "Near", "a0")],
      "Task",
      ["Near"],
    ],
    [
      "a loop of parents ends at the first repeat",
      [named("P", "Q", "a0"), named("Q", "P", "a0"), named("Task", "P", "a0")],
      "Task",
      ["Q", "P"],
    ],
  ])("%s", (_, records, name, expected) => {
    expect(getBreadcrumb(id(name), storeWith(records))).toEqual(expected);
  });
});

describe("damaged outlines end", () => {
  // Two items share one id, the second under the first: the folder is its own descendant.
  function looped(): RootStore {
    return storeWith([
      named("Loop", null, "a0"),
      { ...named("Loop", "Loop", "a0"), text: "Inner" },
      named("Leaf", "Loop", "a1"),
    ]);
  }

  it.each([
    ["individual_recursive", ["Leaf"]],
    ["folder_or_task_recursive", ["Loop [Leaf]"]],
  ])("under %s", (option, expected) => {
    expect(lines(looped(), ["Loop"], option, false)).toEqual(expected);
  });
});

describe("truncateText", () => {
  const long = (length: number) => "x".repeat(length);
  it.each<[string, string, number, string]>([
    ["100 of 100 stay", long(100), 100, long(100)],
    ["101 become 97 and the dots", long(101), 100, long(97) + "..."],
    ["150 become 97 and the dots", long(150), 100, long(97) + "..."],
    ["an empty text", "", 100, ""],
    ["a pair is never split", long(96) + "😀" + long(10), 100, long(96) + "..."],
    ["a pair before the cut stays", long(95) + "😀" + long(10), 100, long(95) + "😀..."],
  ])("%s", (_, text, max, expected) => {
    expect(truncateText(text, max)).toBe(expected);
  });

  it("leaves the ticket's texts whole", () => {
    const store = storeWith([{ ...named("Long", null, "a0"), text: long(150) }]);
    expect(buildPrintItems([id("Long")], "individual", true, store)[0].title).toHaveLength(150);
  });
});

describe("countPrintLines", () => {
  const ticket = (breadcrumb: number, checklist: number): PrintItem => ({
    id: "x",
    title: "t",
    breadcrumb: Array(breadcrumb).fill("b"),
    checklist: Array(checklist).fill("c"),
  });
  it.each<[string, PrintItem[], number]>([
    ["no tickets", [], 0],
    ["two breadcrumb and three checklist entries", [ticket(2, 3)], 6],
    ["the same with the breadcrumb off", [ticket(0, 3)], 4],
    ["several tickets add up", [ticket(1, 0), ticket(0, 0), ticket(3, 2)], 9],
  ])("%s", (_, tickets, expected) => {
    expect(countPrintLines(tickets)).toBe(expected);
  });

  it("follows the breadcrumb switch", () => {
    const items = (on: boolean) => buildPrintItems([id("Kitchen")], "folder_or_task", on, house());
    expect([countPrintLines(items(true)), countPrintLines(items(false))]).toEqual([4, 3]);
  });
});
