import { describe, expect, it } from "vitest";
import { allTriggers, Triggers, type TriggerDefinition } from "./triggers";

const count = (pick: (entry: TriggerDefinition) => string) => {
  const counts: Record<string, number> = {};
  for (const entry of allTriggers) counts[pick(entry)] = (counts[pick(entry)] ?? 0) + 1;
  return counts;
};

describe("Triggers", () => {
  it("holds 66 entries in table order, each under its own name", () => {
    expect(allTriggers).toHaveLength(66);
    expect(allTriggers[0].name).toBe("EnterEditWithKeyboard");
    expect(allTriggers.at(-1)?.name).toBe("clearPool");
    for (const [key, entry] of Object.entries(Triggers)) expect(entry.name).toBe(key);
    expect(Object.isFrozen(Triggers.UndoWithKeyboard)).toBe(true);
  });

  it("counts entries by type and by context", () => {
    expect(count((entry) => entry.type)).toEqual({ Keyboard: 37, Mouse: 23, Automatic: 6 });
    expect(count((entry) => entry.context)).toEqual({
      selection: 47,
      edition: 8,
      drag: 4,
      none: 7,
    });
  });

  it("gives each type exactly its own fields", () => {
    const common = [
      "name",
      "type",
      "context",
      "description",
      "showInContextualHelp",
      "showInDocumentation",
      "category",
    ];
    const own = {
      Keyboard: ["winKeys", "macKeys"],
      Mouse: ["mouseButton", "winModifier", "macModifier"],
      Automatic: [],
    };
    for (const entry of allTriggers) {
      expect(Object.keys(entry).sort()).toEqual([...common, ...own[entry.type]].sort());
    }
  });

  it("uses meta on macOS where other platforms use ctrl, except for redo", () => {
    for (const entry of allTriggers) {
      if (entry.type !== "Keyboard" || entry.name === "RedoWithKeyboard") continue;
      expect(entry.macKeys).toBe(entry.winKeys.replace("ctrl", "meta"));
    }
    expect(Triggers.RedoWithKeyboard).toMatchObject({ winKeys: "ctrl+y", macKeys: "meta+shift+z" });
  });

  it.each([
    ["EnterEditWithKeyboard", "EnterEditWithKeyboardAlt", "Enter edit mode."],
    ["CreateItemWithMenu", "CreateItemWithColumnMenu", "Create a new item using side menu."],
  ] as const)("shares one description between %s and %s", (first, second, description) => {
    expect(Triggers[first].description).toBe(description);
    expect(Triggers[second].description).toBe(description);
  });

  it("describes the automatic steps", () => {
    expect(Triggers.SaveFileWithTransaction).toEqual({
      name: "SaveFileWithTransaction",
      type: "Automatic",
      context: "none",
      description: "Save the current file automatically when a transaction is committed.",
      showInContextualHelp: false,
      showInDocumentation: false,
      category: "file_management",
    });
    expect(Triggers.OpenRecentFileWithCli).toMatchObject({
      type: "Mouse",
      mouseButton: "primary",
      winModifier: "",
      macModifier: "",
      context: "selection",
      showInContextualHelp: false,
      showInDocumentation: false,
    });
  });
});
