import type { Page } from "@playwright/test";
import { expect, test } from "./fakeBridge";
import {
  editor,
  flatRows,
  inStore,
  itemId,
  openOutline,
  row,
  type OutlineRow,
} from "./viewsFixture";

// The inline editor in a real layout: keys, caret moves between items, pastes, input methods.

// Each test starts a page on the development server, which is slow on a busy machine.
test.describe.configure({ timeout: 60_000 });

async function startEditing(page: Page, name: string): Promise<void> {
  await inStore(page, (store, id) => store.ui.selectedItem(id), itemId(name));
  await page.keyboard.press("Enter");
  await expect(row(page, name)).toHaveAttribute("data-state", "editing");
  await expect(editor(page, name)).toBeFocused();
  // The caret goes to the end on the frame after the focus.
  await page.evaluate(() => new Promise(requestAnimationFrame));
}

function itemText(page: Page, name: string): Promise<string | undefined> {
  return inStore(page, (store, id) => store.pool.getItemById(id)?.text, itemId(name));
}

function undoTriggers(page: Page): Promise<string[]> {
  return inStore(page, (store) =>
    store.transactions.undoStack.map((entry) => entry.trigger?.name ?? ""),
  );
}

/** The edited item's id and the caret's offset in its text. */
function caret(page: Page): Promise<{ id: string | undefined; offset: number }> {
  return page.evaluate(() => {
    const selection = window.getSelection();
    const element = document.activeElement;
    if (selection === null || selection.focusNode === null || element === null) {
      return { id: undefined, offset: -1 };
    }
    const before = document.createRange();
    before.setStart(element, 0);
    before.setEnd(selection.focusNode, selection.focusOffset);
    return {
      id: element.closest(".item-container")?.getAttribute("data-id") ?? undefined,
      offset: before.toString().length,
    };
  });
}

async function putCaret(page: Page, name: string, offset: number): Promise<void> {
  await editor(page, name).evaluate((element, at) => {
    window.getSelection()?.collapse(element.firstChild, at);
  }, offset);
}

const groceries: OutlineRow[] = [
  { name: "milk", text: "Milk" },
  { name: "bread", text: "Bread" },
];

test.describe("Escape and typing", () => {
  for (const [title, keys, stored, entries] of [
    ["an unchanged text runs no command", [] as string[], "Milk", 0],
    ["a changed text is stored in one transaction", [" and jam"], "Milk and jam", 1],
    ["two spaces are stored as one", ["  and  jam"], "Milk and jam", 1],
    ["a text of spaces only is stored empty", ["Control+A", "   "], "", 1],
  ] as const) {
    test(title, async ({ page }) => {
      await openOutline(page, groceries);
      await startEditing(page, "milk");
      for (const key of keys) {
        if (key.startsWith("Control+")) await page.keyboard.press(key);
        else await page.keyboard.type(key);
      }
      await page.keyboard.press("Escape");
      await expect(row(page, "milk")).toHaveAttribute("data-state", "selected");
      expect(await itemText(page, "milk")).toBe(stored);
      expect(await undoTriggers(page)).toHaveLength(entries);
    });
  }
});

test("Enter makes the next item and edits it, in two undo entries taken back in turn", async ({
  page,
}) => {
  await openOutline(page, groceries);
  await startEditing(page, "milk");
  await page.keyboard.type("!");
  await page.keyboard.press("Enter");

  const editing = page.locator('.item-container[data-state="editing"]');
  await expect(editing).toHaveCount(1);
  const created = await editing.getAttribute("data-id");
  expect(created).not.toBe(itemId("milk"));
  await expect(page.locator(".item-container")).toHaveCount(3);
  // The new row sits between Milk and Bread, empty, and has the focus.
  const order = await page
    .locator(".item-container")
    .evaluateAll((rows) => rows.map((r) => r.getAttribute("data-id")));
  expect(order).toEqual([itemId("milk"), created, itemId("bread")]);
  await expect(editing.locator(".editor")).toBeFocused();
  await expect(editing.locator(".editor")).toHaveText("");
  expect(await itemText(page, "milk")).toBe("Milk!");
  expect(await undoTriggers(page)).toEqual([
    "CreateItemFromEditWithKeyboard",
    "ChangeTextWithKeyboard",
  ]);

  await page.keyboard.press("Escape");
  await inStore(page, (store) => store.transactions.undo());
  expect(await itemText(page, "milk")).toBe("Milk");
  await expect(page.locator(".item-container")).toHaveCount(3);
  await inStore(page, (store) => store.transactions.undo());
  await expect(page.locator(".item-container")).toHaveCount(2);
});

// The engine's focus of an editable text costs more for each text made editable just before it
// (some 10 ms for a hundred rows): the editor takes the focus first, and the other rows are made
// editable right after, in the same task, before any frame is drawn.
test.describe("the editor takes the focus, then every row is editable before the next frame", () => {
  for (const [title, keys, rows, editableAtFocus] of [
    ["Enter on a selected row", ["Enter"], 2, false],
    ["Insert below a selected row", ["Insert"], 3, false],
    ["Enter while editing, which makes the next item", ["Enter", "Enter"], 3, true],
  ] as const) {
    test(title, async ({ page }) => {
      await openOutline(page, groceries);
      await inStore(page, (store, id) => store.ui.selectedItem(id), itemId("milk"));
      // At each focus of an editor, and at the frame after it, for every row: whether it is the
      // focused one and whether its text is editable.
      await page.evaluate(() => {
        const seen: { atFocus: string[]; atFrame: string[] }[] = [];
        Object.assign(window, { seen });
        const rows = (focused: Element) =>
          [...document.querySelectorAll<HTMLElement>(".item-container")].map((container) => {
            const text = container.querySelector(".editor")!;
            const which = text === focused ? "focused" : "other";
            return `${which} ${text.getAttribute("contenteditable")}`;
          });
        document.addEventListener("focusin", (event) => {
          const focused = event.target as HTMLElement;
          if (!focused.classList.contains("editor")) return;
          const entry = { atFocus: rows(focused), atFrame: [] as string[] };
          requestAnimationFrame(() => (entry.atFrame = rows(focused)));
          seen.push(entry);
        });
      });
      for (const key of keys) await page.keyboard.press(key);
      const seen = () =>
        page.evaluate(
          () => (window as unknown as { seen: { atFocus: string[]; atFrame: string[] }[] }).seen,
        );
      await expect.poll(async () => (await seen()).at(keys.length - 1)?.atFrame.length).toBe(rows);
      const { atFocus, atFrame } = (await seen()).at(-1)!;
      const others = (shown: string[]) => shown.filter((row) => row.startsWith("other"));
      expect(atFocus.filter((row) => row.startsWith("focused"))).toEqual([
        "focused plaintext-only",
      ]);
      expect(others(atFocus)).toEqual(
        Array(rows - 1).fill(editableAtFocus ? "other plaintext-only" : "other null"),
      );
      expect(others(atFrame)).toEqual(Array(rows - 1).fill("other plaintext-only"));
    });
  }
});

// The rows far down a long column take the editing's word and editability a slice at a time once
// the hands rest; one scrolled into view before then has them as it is drawn.
test("a far row scrolled into view while the keys go on is editable as it shows", async ({
  page,
}) => {
  await openOutline(page, flatRows(3000), { height: 600 });
  await startEditing(page, "r0");
  await page.keyboard.down("Shift");
  // At the first frame that draws it.
  const shown = await page.evaluate(async (id) => {
    const far = document.querySelector<HTMLElement>(`.item-container[data-id="${id}"]`)!;
    far.scrollIntoView();
    for (let frames = 0; frames < 10; frames++) {
      await new Promise(requestAnimationFrame);
      if (far.checkVisibility({ contentVisibilityAuto: true })) break;
    }
    return {
      laidOut: far.checkVisibility({ contentVisibilityAuto: true }),
      state: far.dataset.state,
      editable: far.querySelector(".editor")!.getAttribute("contenteditable"),
    };
  }, itemId("r2999"));
  await page.keyboard.up("Shift");
  expect(shown).toEqual({ laidOut: true, state: "can-editing", editable: "plaintext-only" });
});

test("Shift+Enter inserts nothing and makes no item", async ({ page }) => {
  await openOutline(page, groceries);
  await startEditing(page, "milk");
  await page.keyboard.press("Shift+Enter");
  await page.keyboard.type("s");
  await expect(editor(page, "milk")).toHaveText("Milks");
  await expect(page.locator(".item-container")).toHaveCount(2);
  await page.keyboard.press("Escape");
  expect(await itemText(page, "milk")).toBe("Milks");
});

test.describe("the arrow keys across items", () => {
  const thirty = "abcdefghijklmnopqrstuvwxyz0123";
  const column: OutlineRow[] = [
    { name: "first", text: thirty },
    { name: "shorter", text: "Eggs" },
    { name: "longer", text: thirty },
    { name: "longest", text: thirty + "4567890123" },
  ];

  for (const [from, to, expected] of [
    ["first", "shorter", 4],
    ["longer", "longest", 30],
  ] as const) {
    test(`ArrowDown from the end of a 30-character item into ${to}`, async ({ page }) => {
      await openOutline(page, column);
      await startEditing(page, from);
      await page.keyboard.press("ArrowDown");
      await expect(row(page, to)).toHaveAttribute("data-state", "editing");
      await expect.poll(() => caret(page)).toEqual({ id: itemId(to), offset: expected });
    });
  }

  test("ArrowUp on the first item keeps the editing and the caret", async ({ page }) => {
    await openOutline(page, column);
    await startEditing(page, "first");
    await putCaret(page, "first", 7);
    await page.keyboard.press("ArrowUp");
    await expect(row(page, "first")).toHaveAttribute("data-state", "editing");
    expect(await caret(page)).toEqual({ id: itemId("first"), offset: 7 });
  });

  test("ArrowDown on the last item keeps the editing", async ({ page }) => {
    await openOutline(page, column);
    await startEditing(page, "longest");
    await page.keyboard.press("ArrowDown");
    await expect(row(page, "longest")).toHaveAttribute("data-state", "editing");
    expect(await caret(page)).toEqual({ id: itemId("longest"), offset: 40 });
  });
});

test.describe("ArrowUp into an item that wraps over three lines", () => {
  // Letters of one width make the kept column exact: the column estimate is proportional.
  const words = (count: number, length: number) => Array(count).fill("a".repeat(length)).join(" ");
  const wrapped = words(9, 9);
  const wrappedShortEnd = words(7, 9);

  /** Lines of the element, and where the caret is on them. */
  function caretLine(page: Page, name: string) {
    return editor(page, name).evaluate((element) => {
      const text = element.firstChild as Text;
      const selection = window.getSelection()!;
      const range = document.createRange();
      const lineTops = new Set<number>();
      const topAt = (at: number) => {
        range.setStart(text, at);
        range.setEnd(text, at + 1);
        return Math.round(range.getBoundingClientRect().top);
      };
      for (let at = 0; at < text.length; at++) lineTops.add(topAt(at));
      const lastTop = Math.max(...lineTops);
      let lineStart = 0;
      while (topAt(lineStart) !== lastTop) lineStart++;
      return {
        lines: lineTops.size,
        offset: selection.focusOffset,
        lineStart,
        length: text.length,
      };
    });
  }

  for (const [title, text, below, at, column] of [
    ["lands on the last line at the kept column", wrapped, "aaaaaaaaaa", 5, 5],
    ["lands at the end of a shorter last line", wrappedShortEnd, "a".repeat(26), 25, 25],
  ] as const) {
    test(title, async ({ page }) => {
      await openOutline(page, [
        { name: "wrapped", text },
        { name: "below", text: below },
      ]);
      await startEditing(page, "below");
      await putCaret(page, "below", at);
      await page.keyboard.press("ArrowUp");
      await expect(row(page, "wrapped")).toHaveAttribute("data-state", "editing");
      await page.evaluate(() => new Promise(requestAnimationFrame));
      const line = await caretLine(page, "wrapped");
      expect(line.lines).toBe(3);
      const lastLineLength = line.length - line.lineStart;
      expect(line.offset).toBe(line.lineStart + Math.min(column, lastLineLength));
      if (text === wrappedShortEnd) expect(line.offset).toBe(line.length);
    });
  }

  test("ArrowUp on a lower line moves the caret inside the item", async ({ page }) => {
    await openOutline(page, [
      { name: "above", text: "Above" },
      { name: "wrapped", text: wrapped },
    ]);
    await startEditing(page, "wrapped");
    await page.keyboard.press("ArrowUp");
    await expect(row(page, "wrapped")).toHaveAttribute("data-state", "editing");
    const line = await caretLine(page, "wrapped");
    expect(line.offset).toBeLessThan(line.lineStart);
  });
});

test.describe("the paste limit", () => {
  async function paste(page: Page, name: string, data: Record<string, string>) {
    await editor(page, name).evaluate((element, entries) => {
      const transfer = new DataTransfer();
      for (const [type, value] of Object.entries(entries)) transfer.setData(type, value);
      element.dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true, cancelable: true }),
      );
    }, data);
  }

  for (const [title, start, selectFrom, pasted, typedFirst, shown] of [
    [
      "1200 characters into an empty editor keep their first 1000",
      "",
      null,
      "p".repeat(1200),
      "",
      1000,
    ],
    [
      "into 990 characters with 5 selected, at most 15 go in",
      "t".repeat(990),
      985,
      "p".repeat(100),
      "",
      1000,
    ],
    [
      "into a text typed up to 1001 characters, nothing goes in",
      "t".repeat(1000),
      null,
      "pp",
      "x",
      1001,
    ],
  ] as const) {
    test(title, async ({ page }) => {
      await openOutline(page, [{ name: "item", text: start }]);
      await startEditing(page, "item");
      if (typedFirst !== "") await page.keyboard.type(typedFirst);
      if (selectFrom !== null) {
        await editor(page, "item").evaluate((element, from) => {
          const text = element.firstChild as Text;
          window.getSelection()?.setBaseAndExtent(text, from, text, from + 5);
        }, selectFrom);
      }
      await paste(page, "item", { "text/plain": pasted });
      const text = await editor(page, "item").evaluate((element) => element.textContent ?? "");
      expect(text).toHaveLength(shown);
      await page.keyboard.press("Escape");
      expect(await itemText(page, "item")).toHaveLength(shown);
    });
  }

  test("pasted line breaks are stored as one line, and markup as its text", async ({ page }) => {
    await openOutline(page, [{ name: "item", text: "" }]);
    await startEditing(page, "item");
    await paste(page, "item", {
      "text/plain": "one\r\n\r\ntwo\nthree <b>four</b>",
      "text/html": '<b>one</b><img src="x" onerror="window.__pasted = true">',
    });
    await expect(editor(page, "item").locator("b, img")).toHaveCount(0);
    await page.keyboard.press("Escape");
    expect(await itemText(page, "item")).toBe("one two three <b>four</b>");
    await expect(editor(page, "item")).toHaveText("one two three <b>four</b>");
    expect(await page.evaluate(() => "__pasted" in window)).toBe(false);
  });
});

test.describe("an input method composing", () => {
  async function compose(page: Page, text: string) {
    const session = await page.context().newCDPSession(page);
    await session.send("Input.imeSetComposition", {
      text,
      selectionStart: text.length,
      selectionEnd: text.length,
    });
    return session;
  }

  for (const key of ["Enter", "ArrowDown", "ArrowUp", "Escape"]) {
    test(`keeps ${key} for the composition`, async ({ page }) => {
      await openOutline(page, [
        { name: "above", text: "Above" },
        { name: "item", text: "" },
        { name: "below", text: "Below" },
      ]);
      await startEditing(page, "item");
      const isComposing = page.evaluate(
        () =>
          new Promise<boolean>((resolve) =>
            document.addEventListener("keydown", (event) => resolve(event.isComposing), {
              once: true,
              capture: true,
            }),
          ),
      );
      await compose(page, "にほん");
      await page.keyboard.press(key);
      expect(await isComposing).toBe(true);
      await expect(row(page, "item")).toHaveAttribute("data-state", "editing");
      await expect(page.locator(".item-container")).toHaveCount(3);
    });
  }

  test("lets Enter make an item once the composition is committed", async ({ page }) => {
    await openOutline(page, [{ name: "item", text: "" }]);
    await startEditing(page, "item");
    const session = await compose(page, "にほん");
    await session.send("Input.insertText", { text: "日本" });
    await page.keyboard.press("Enter");
    await expect(page.locator(".item-container")).toHaveCount(2);
    expect(await itemText(page, "item")).toBe("日本");
  });
});

test("focus regained while the item is still being edited makes its keys work again", async ({
  page,
}) => {
  await openOutline(page, groceries);
  await startEditing(page, "milk");
  await page.keyboard.type(" and jam");
  // The focus leaves without the editing ending, as when a context menu takes it.
  await editor(page, "milk").evaluate((element) => element.blur());
  expect(await itemText(page, "milk")).toBe("Milk and jam");
  await editor(page, "milk").focus();
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await expect(page.locator(".item-container")).toHaveCount(3);
  await expect(editor(page, "milk")).toHaveText("Milk and jam");
});

test("a click into another row's text moves the editing there and commits the first", async ({
  page,
}) => {
  await openOutline(page, groceries);
  await startEditing(page, "milk");
  await page.keyboard.type(" and jam");
  const bread = editor(page, "bread");
  const box = (await bread.boundingBox())!;
  // Just right of the third letter of "Bread".
  const third = await bread.evaluate((element) => {
    const range = document.createRange();
    range.setStart(element.firstChild!, 3);
    range.setEnd(element.firstChild!, 3);
    return range.getBoundingClientRect().left;
  });
  await page.mouse.click(third + 0.5, box.y + box.height / 2);
  await expect(row(page, "bread")).toHaveAttribute("data-state", "editing");
  await expect(bread).toBeFocused();
  expect(await caret(page)).toEqual({ id: itemId("bread"), offset: 3 });
  expect(await itemText(page, "milk")).toBe("Milk and jam");
  await page.keyboard.type("-");
  await page.keyboard.press("Escape");
  expect(await itemText(page, "bread")).toBe("Bre-ad");
});

test.describe("a right-click while editing", () => {
  async function rightClickRow(page: Page, name: string): Promise<void> {
    const box = (await editor(page, name).boundingBox())!;
    await page.mouse.click(box.x + 10, box.y + box.height / 2, { button: "right" });
    await expect(page.locator(".context-menu")).toBeVisible();
  }

  const menuEntry = (page: Page, label: string) =>
    page.getByRole("menuitem").filter({ has: page.getByText(label, { exact: true }) });

  test("saves the typing, and once the menu has closed the editor has the keys again", async ({
    page,
  }) => {
    await openOutline(page, groceries);
    await startEditing(page, "milk");
    await page.keyboard.type(" and ja");
    await rightClickRow(page, "bread");
    expect(await itemText(page, "milk")).toBe("Milk and ja");
    await page.keyboard.press("Escape");
    await expect(page.locator(".context-menu")).toHaveCount(0);
    await expect(editor(page, "milk")).toBeFocused();
    expect(await caret(page)).toEqual({ id: itemId("milk"), offset: "Milk and ja".length });
    await page.keyboard.type("m");
    await page.keyboard.press("Escape");
    expect(await itemText(page, "milk")).toBe("Milk and jam");
    await expect(row(page, "milk")).toHaveAttribute("data-state", "selected");
  });

  test("that deletes the edited item ends the editing, so the keys act on the outline", async ({
    page,
  }) => {
    await openOutline(page, groceries);
    await startEditing(page, "bread");
    await rightClickRow(page, "bread");
    await menuEntry(page, "Delete").click();
    await expect(page.locator(".context-menu")).toHaveCount(0);
    await expect.poll(() => inStore(page, (store) => store.ui.editingItemId)).toBeNull();
    expect(await inStore(page, (store) => store.ui.selection.slice())).toEqual([itemId("milk")]);
    await page.keyboard.press("Delete");
    await expect(page.locator(".item-container")).toHaveCount(0);
  });
});
