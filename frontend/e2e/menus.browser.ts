import type { Page } from "@playwright/test";
import { bridgeCalls, expect, test } from "./fakeBridge";
import { COLUMN_WIDTH, ROW_HEIGHT, rowBoxTop } from "./pages/layout";
import { inStore, itemId, openOutline, outlineOf, type TestOutline } from "./pages/outline";

// Root: Alpha, Beta, Gamma, Box; Box holds Inner and is closed.
const outline: TestOutline = {
  items: outlineOf([["Alpha"], ["Beta"], ["Gamma"], ["Box"], ["Inner", "Box"]]),
};

// Whole pixels: mouse events carry whole client coordinates.
const rowY = (at: number) => rowBoxTop(at) + Math.floor(ROW_HEIGHT / 2);
const ROW_X = 60;

function entry(page: Page, label: string) {
  return page.getByRole("menuitem").filter({ has: page.getByText(label, { exact: true }) });
}

/** A right-click released only once the menu shows, as a hand does; the menu must stay open. */
async function rightClick(page: Page, x: number, y: number) {
  await page.mouse.move(x, y);
  await page.mouse.down({ button: "right" });
  await expect(page.locator(".context-menu")).toBeVisible();
  await page.mouse.up({ button: "right" });
  await expect(page.locator(".context-menu")).toBeVisible();
}

const rowState = (page: Page, text: string) =>
  page.locator(".item-container", { hasText: text }).getAttribute("data-state");

async function states(page: Page, texts: string[]) {
  return Promise.all(texts.map((text) => rowState(page, text)));
}

async function keyCaps(page: Page, label: string) {
  const caps = entry(page, label).locator("kbd");
  const texts = await caps.allTextContents();
  const sizes = await caps.evaluateAll((found) =>
    found.map((cap) => getComputedStyle(cap).fontSize),
  );
  return texts.map((text, at) => `${text} ${sizes[at]}`);
}

test.describe("the item menu", () => {
  test("lists its entries in order and opens at the pointer", async ({ page }) => {
    await openOutline(page, outline);
    await rightClick(page, ROW_X, rowY(1));
    await expect(page.locator(".context-menu > [role=menuitem]")).toHaveText([
      /^Rename/,
      /^Create/,
      /^Copy/,
      /^Cut/,
      /^Paste/,
      /^Duplicate/,
      /^Move/,
      /^Delete/,
    ]);
    const box = await page.locator(".context-menu").boundingBox();
    expect(box).toMatchObject({ x: ROW_X, y: rowY(1) - 7, width: 250 });
    expect(await inStore(page, (store) => store.ui.selection.length)).toBe(0);
    await expect
      .poll(async () => (await bridgeCalls(page)).filter((c) => c.name.endsWith("set_focus")))
      .toEqual([{ name: "plugin:window|set_focus", args: { label: "main" } }]);
  });

  test("marks what each entry would act on while the pointer rests on it", async ({ page }) => {
    await openOutline(page, { ...outline, selection: [itemId("alpha"), itemId("beta")] });
    await rightClick(page, ROW_X, rowY(2));
    const rows = ["Alpha", "Beta", "Gamma"];
    const cases: Array<[string, Array<string | null>]> = [
      ["Copy", ["context-selection", "context-selection", "none"]],
      ["Paste", ["none", "none", "context-indicator-after"]],
      ["Rename", ["none", "none", "context-selection"]],
      ["Move", ["context-selection", "context-selection", "none"]],
    ];
    for (const [label, expected] of cases) {
      await entry(page, label).hover();
      await expect.poll(() => states(page, rows), { message: label }).toEqual(expected);
    }
    await page.mouse.move(ROW_X, rowY(3));
    await expect.poll(() => states(page, rows)).toEqual(["none", "none", "none"]);
  });

  test("a primary click runs the entry on the selection and closes the menu", async ({ page }) => {
    await openOutline(page, { ...outline, selection: [itemId("alpha"), itemId("beta")] });
    await rightClick(page, ROW_X, rowY(2));
    await entry(page, "Copy").click();
    await expect(page.locator(".context-menu")).toHaveCount(0);
    await expect
      .poll(() =>
        page.evaluate(
          () => (window as unknown as { __bridge: { clipboard: string } }).__bridge.clipboard,
        ),
      )
      .toBe("- [ ] Alpha\n- [ ] Beta");
    expect(await states(page, ["Alpha", "Beta"])).toEqual(["selected", "selected"]);
  });

  test("a secondary press runs the entry and keeps the menu open", async ({ page }) => {
    await openOutline(page, { ...outline, selection: [itemId("alpha")] });
    await rightClick(page, ROW_X, rowY(2));
    const duplicate = await entry(page, "Duplicate").boundingBox();
    await page.mouse.move(duplicate!.x + 20, duplicate!.y + 10);
    await page.mouse.down({ button: "right" });
    await page.mouse.up({ button: "right" });
    await expect(page.locator(".context-menu")).toBeVisible();
    await expect(page.locator(".item-container", { hasText: "Alpha" })).toHaveCount(2);
  });

  for (const key of ["Enter", " "]) {
    test(`${JSON.stringify(key)} on a highlighted entry closes the menu and does nothing else`, async ({
      page,
    }) => {
      await openOutline(page, { ...outline, selection: [itemId("beta")] });
      await rightClick(page, ROW_X, rowY(1));
      await page.keyboard.press("ArrowUp");
      await expect(entry(page, "Delete")).toHaveAttribute("data-highlighted", "");
      await page.keyboard.press(key);
      await expect(page.locator(".context-menu")).toHaveCount(0);
      const after = await inStore(page, (store) => {
        const beta = store.pool.getItemById("beta00000000000000000000");
        return [beta?.parent_id, beta?.finished, store.ui.editingItemId];
      });
      expect(after).toEqual(["root", false, null]);
    });
  }

  test("a second right-click moves the menu and builds it for the new target", async ({ page }) => {
    await openOutline(page, outline);
    await rightClick(page, ROW_X, 600);
    await expect(entry(page, "Create new item")).toBeVisible();
    await rightClick(page, 40, rowY(2));
    await expect(entry(page, "Rename")).toBeVisible();
    expect(await page.locator(".context-menu").boundingBox()).toMatchObject({
      x: 40,
      y: rowY(2) - 7,
    });
    expect(await inStore(page, (store) => store.ui.contextMenu.itemId)).toBe(itemId("gamma"));
  });

  test("an entry whose command fails logs the failure and leaves the menu to its click", async ({
    page,
  }) => {
    const uncaught: string[] = [];
    const logged: string[] = [];
    page.on("pageerror", (error) => uncaught.push(error.message));
    page.on("console", (message) => {
      if (message.type() === "error") logged.push(message.text());
    });
    await openOutline(page, { ...outline, selection: [itemId("alpha")] });
    await rightClick(page, ROW_X, rowY(0));
    await entry(page, "Move").hover();
    const moveUp = (await entry(page, "Move up").boundingBox())!;
    await page.mouse.move(moveUp.x + 20, moveUp.y + 10);
    await page.mouse.down({ button: "right" });
    await expect.poll(() => logged.some((text) => text.includes('"Move up" failed'))).toBe(true);
    await expect(page.locator(".context-menu")).toBeVisible();
    expect(uncaught).toEqual([]);
  });

  test("Rename edits the right-clicked item, not the selection", async ({ page }) => {
    await openOutline(page, { ...outline, selection: [itemId("alpha")] });
    await rightClick(page, ROW_X, rowY(2));
    await entry(page, "Rename").click();
    expect(await inStore(page, (store) => store.ui.editingItemId)).toBe(itemId("gamma"));
  });

  // The entry hands the focus to the editor on its press; the menu must wait for the click, or
  // the rest of the press lands outside every row and ends the editing.
  test("Rename leaves the item being edited once the click is over, with its editor focused", async ({
    page,
  }) => {
    await openOutline(page, { ...outline, rows: "views" });
    const gamma = page.locator(`.item[data-id="${itemId("gamma")}"] .editor`);
    const box = (await gamma.boundingBox())!;
    await rightClick(page, box.x + 20, box.y + box.height / 2);
    await entry(page, "Rename").click();
    await expect(page.locator(".context-menu")).toHaveCount(0);
    await expect(gamma).toBeFocused();
    expect(await inStore(page, (store) => store.ui.editingItemId)).toBe(itemId("gamma"));
    await page.keyboard.type("s");
    await expect(gamma).toHaveText("Gammas");
  });

  test("a press in a submenu runs the entry and closes the whole menu", async ({ page }) => {
    await openOutline(page, { ...outline, selection: [itemId("gamma")] });
    await rightClick(page, ROW_X, rowY(2));
    await entry(page, "Move").hover();
    await entry(page, "Move to top").click();
    await expect(page.locator("[role=menu]")).toHaveCount(0);
    await expect(page.locator(".editor")).toHaveText(["Gamma", "Alpha", "Beta", "Box"]);
  });

  test.describe("Create child", () => {
    for (const [name, text, row, key] of [
      ["a closed folder", "Box", 3, "a1"],
      ["a closed leaf", "Alpha", 0, "a0"],
    ] as const) {
      test(`adds the last child of ${name}`, async ({ page }) => {
        await openOutline(page, outline);
        await rightClick(page, ROW_X, rowY(row));
        await entry(page, "Create").hover();
        await entry(page, "Create child").click();
        const children = await inStore(
          page,
          (store, parent) => store.pool.getItemsByParentId(parent).map((item) => item.position),
          itemId(text.toLowerCase()),
        );
        expect(children.at(-1)).toBe(key);
        await expect
          .poll(() => inStore(page, (store) => store.ui.editingItemId !== null))
          .toBe(true);
      });
    }
  });
});

test.describe("the column menu", () => {
  test("of an empty column outlines it and creates its first item", async ({ page }) => {
    await openOutline(page, {
      items: outlineOf([["Alpha"], ["Empty"]]),
      path: [itemId("empty")],
      selection: [itemId("empty")],
    });
    await rightClick(page, COLUMN_WIDTH + 100, 200);
    await expect(page.locator(".context-menu > [role=menuitem]")).toHaveText([
      /^Create new item/,
      /^Print/,
      /^Paste/,
    ]);
    await entry(page, "Create new item").hover();
    expect(await inStore(page, (store) => store.ui.contextHoverType)).toBe("context-column");
    await entry(page, "Create new item").click();
    await expect(page.locator(".context-menu")).toHaveCount(0);
    const created = await inStore(
      page,
      (store, parent) => store.pool.getItemsByParentId(parent).map((item) => item.position),
      itemId("empty"),
    );
    expect(created).toEqual(["a0"]);
  });

  test("Print hands the column's items to the print dialog", async ({ page }) => {
    await openOutline(page, outline);
    await rightClick(page, ROW_X, 600);
    await entry(page, "Print").hover();
    expect(await inStore(page, (store) => store.ui.contextHoverType)).toBe("context-column");
    await entry(page, "Print").click();
    const dialog = await inStore(page, (store) => store.ui.printDialog);
    expect(dialog).toEqual({
      isOpen: true,
      firstLevelItemIds: ["alpha", "beta", "gamma", "box"].map(itemId),
    });
  });

  test("Create new item of a filled column marks and follows its last item", async ({ page }) => {
    await openOutline(page, outline);
    await rightClick(page, ROW_X, 600);
    await entry(page, "Create new item").hover();
    await expect.poll(() => rowState(page, "Box")).toBe("context-indicator-after");
  });
});

test.describe("placement", () => {
  for (const [name, x, y] of [
    ["near the right edge", 340, 200],
    ["near the bottom edge", 60, 780],
    // Opened above the pointer, the popup still reaches 7 px below it.
    ["just above the bottom edge", 60, 790],
  ] as const) {
    test(`keeps the popup 5 px inside the window ${name}`, async ({ page }) => {
      await page.setViewportSize({ width: 400, height: 800 });
      await openOutline(page, outline);
      await rightClick(page, x, y);
      const box = (await page.locator(".context-menu").boundingBox())!;
      expect(box.x).toBeGreaterThanOrEqual(5);
      expect(box.x + box.width).toBeLessThanOrEqual(395);
      expect(box.y).toBeGreaterThanOrEqual(5);
      expect(box.y + box.height).toBeLessThanOrEqual(795);
    });
  }
});

test.describe("key caps", () => {
  const cases: Array<[string, string, string[]]> = [
    ["linux", "Copy", ["Ctrl 14px", "C 14px"]],
    ["linux", "Delete", ["Del 14px"]],
    ["linux", "Create child", ["Ctrl 14px", "Enter 14px"]],
    ["linux", "Move to top", ["Ctrl 14px", "Home 14px"]],
    ["linux", "Rename", []],
    ["macos", "Copy", ["⌘ 18px", "C 14px"]],
    ["macos", "Delete", ["⌫ 18px"]],
    ["macos", "Create child", ["⌘ 18px", "↵ 18px"]],
    ["macos", "Move to top", ["⌘ 18px", "↖ 18px"]],
    ["macos", "Rename", []],
  ];
  for (const platform of ["linux", "macos"]) {
    test(`on ${platform}`, async ({ page }) => {
      await openOutline(page, outline, { platform });
      await rightClick(page, ROW_X, rowY(1));
      await entry(page, "Create").hover();
      await expect(entry(page, "Create child")).toBeVisible();
      for (const [, label, expected] of cases.filter(([on]) => on === platform)) {
        if (label === "Move to top") {
          await entry(page, "Move").hover();
          await expect(entry(page, label)).toBeVisible();
        }
        expect(await keyCaps(page, label), label).toEqual(expected);
      }
    });
  }
});
