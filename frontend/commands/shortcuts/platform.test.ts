import { afterEach, describe, expect, it, vi } from "vitest";
import { Triggers } from "../../shared/triggers";

afterEach(() => {
  vi.doUnmock("../../bridge");
  vi.resetModules();
});

async function platformModule(value: string) {
  vi.resetModules();
  vi.doMock("../../bridge", () => ({ platform: () => value }));
  return import("./platform");
}

describe("the platform choice", () => {
  it.each([
    ["macos", true, "meta+shift+z", "meta"],
    ["linux", false, "ctrl+y", "ctrl"],
    ["windows", false, "ctrl+y", "ctrl"],
    ["", false, "ctrl+y", "ctrl"],
  ])("%j", async (value, mac, redoKeys, addModifier) => {
    const { isMac, platformKeys, platformModifier } = await platformModule(value);
    expect(isMac).toBe(mac);
    expect(platformKeys(Triggers.RedoWithKeyboard)).toBe(redoKeys);
    expect(platformModifier(Triggers.AddToSelectionWithMouse)).toBe(addModifier);
  });
});
