import type { Page } from "@playwright/test";
import type { RootStore } from "../app/RootStore";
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

// Item rows: the look of each state, the joined corners of a selected run, the "+" button, the
// check box, the progress circle and the copy that follows a drag.

test.describe.configure({ timeout: 60_000 });

const BLUE = "oklch(0.623 0.214 259.815)";
const GREY = "oklch(0.439 0 0)";
const HOVER = "rgb(50, 51, 55)";
const NONE = "rgba(0, 0, 0, 0)";

const outline: OutlineRow[] = [
  { name: "a", text: "Apples" },
  { name: "b", text: "Bakery", children: [{ name: "bb", text: "Baguette" }] },
  { name: "c", text: "Cheese" },
];

// Sent to the page as source text: it may use only its two parameters.
type Arrange = (store: RootStore, ids: Record<string, string>, drag: object) => void;

interface Look {
  background: string;
  border: string;
  boxCursor: string;
  textCursor: string;
  opacity: string;
  marks: string[];
}

// What row "b" looks like in each state, and how to put it there.
const states: [string, Arrange, Look][] = [
  ["none", () => {}, look(NONE, NONE, "pointer")],
  ["selected", (s, id) => s.ui.selectedItem(id.b), look(BLUE, BLUE, "pointer")],
  [
    "path",
    (s, id) => {
      s.ui.openFolder(id.bb);
      s.ui.selectedItem(id.bb);
    },
    look(GREY, NONE, "pointer"),
  ],
  ["editing", (s, id) => s.ui.setEditingItemId(id.b), look(NONE, BLUE, "default", "text")],
  ["can-editing", (s, id) => s.ui.setEditingItemId(id.c), look(NONE, NONE, "default", "text")],
  [
    "can-editing-and-path",
    (s, id) => {
      s.ui.openFolder(id.bb);
      s.ui.setEditingItemId(id.bb);
    },
    look(GREY, NONE, "default", "text"),
  ],
  [
    "context-selection",
    (s, id) => {
      s.ui.selectedItem(id.b);
      s.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: id.b, x: 100, y: 100 });
      s.ui.updateContextHover("context-selection");
    },
    look(HOVER, HOVER, "default"),
  ],
  [
    "context-indicator-after",
    (s, id) => {
      s.ui.selectedItem(id.a);
      s.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: id.b, x: 100, y: 100 });
      s.ui.updateContextHover("context-indicator-after", id.b);
    },
    {
      ...look(NONE, NONE, "default"),
      marks: [`item-line item-line-after item-line-context ${HOVER}`],
    },
  ],
  [
    "dragover-before",
    (s, id, drag) => {
      s.ui.selectedItem(id.a);
      s.ui.setDragging({ ...drag, itemId: id.a, selection: [id.a] } as never);
      s.ui.setHoveredItemId(id.b, "before");
    },
    { ...look(NONE, NONE, "grabbing"), marks: [`item-line item-line-before ${BLUE}`] },
  ],
  [
    "dragover-after",
    (s, id, drag) => {
      s.ui.selectedItem(id.a);
      s.ui.setDragging({ ...drag, itemId: id.a, selection: [id.a] } as never);
      s.ui.setHoveredItemId(id.b, "after");
    },
    { ...look(NONE, NONE, "grabbing"), marks: [`item-line item-line-after ${BLUE}`] },
  ],
  [
    "dragover-in",
    (s, id, drag) => {
      s.ui.selectedItem(id.a);
      s.ui.setDragging({ ...drag, itemId: id.a, selection: [id.a] } as never);
      s.ui.setHoveredItemId(id.b, "in");
    },
    {
      ...look(BLUE, NONE, "grabbing"),
      marks: [
        `fa-light fa-angle-right item-into item-into-left ${BLUE}`,
        `fa-light fa-angle-left item-into item-into-right ${BLUE}`,
      ],
    },
  ],
  [
    "dragging",
    (s, id, drag) => {
      s.ui.selectedItem(id.a);
      s.ui.setDragging({ ...drag, itemId: id.a, selection: [id.a] } as never);
    },
    look(NONE, NONE, "grabbing"),
  ],
  [
    "picking",
    (s, id, drag) => {
      s.ui.selectedItem(id.b);
      s.ui.setDragging({ ...drag, itemId: id.b, selection: [id.b] } as never);
    },
    { ...look(NONE, NONE, "grabbing"), opacity: "0.3" },
  ],
];

function look(background: string, border: string, boxCursor: string, textCursor = boxCursor): Look {
  return { background, border, boxCursor, textCursor, opacity: "1", marks: [] };
}

function readLook(page: Page, name: string): Promise<Look> {
  return row(page, name).evaluate((container) => {
    const box = container.querySelector(".item") as HTMLElement;
    const text = container.querySelector(".editor") as HTMLElement;
    const style = getComputedStyle(box);
    // Each line or marker with the colour it is drawn in.
    const marks = [...box.querySelectorAll(".item-line, .item-into")].map((mark) => {
      const colours = getComputedStyle(mark);
      const colour = mark.classList.contains("item-line") ? colours.backgroundColor : colours.color;
      return `${mark.className} ${colour}`;
    });
    return {
      background: style.backgroundColor,
      border: style.borderTopColor,
      boxCursor: style.cursor,
      textCursor: getComputedStyle(text).cursor,
      opacity: getComputedStyle(container).opacity,
      marks,
    };
  });
}

const ids = Object.fromEntries(
  ["a", "b", "bb", "c", "p", "p1"].map((name) => [name, itemId(name)]),
);
// A running drag; the row states read its status only.
const drag = { status: "drag", isCopy: false, mouseDownX: 0, mouseDownY: 0, cloneOffsetX: 10 };

/** Puts the interface back to nothing selected, then runs `arrange`. */
function arrangeIn(page: Page, arrange: Arrange): Promise<void> {
  return inStore(
    page,
    (store, { source, names, running }) => {
      store.ui.setDragging(null);
      store.ui.setHoveredItemId(null);
      store.ui.updateContextHover(null);
      store.ui.closeContextMenu();
      store.ui.setEditingItemId(null);
      store.ui.selection.clear();
      store.ui.path.clear();
      (0, eval)(`(${source})`)(store, names, running);
    },
    { source: arrange.toString(), names: ids, running: drag },
  );
}

test("the thirteen row states and their look", async ({ page }) => {
  await openOutline(page, outline);
  // A state's cursor shows under the pointer, where it is read.
  await row(page, "b").hover({ position: { x: 40, y: 10 } });
  for (const [state, arrange, expected] of states) {
    await arrangeIn(page, arrange);
    await expect(row(page, "b"), state).toHaveAttribute("data-state", state);
    expect(await readLook(page, "b"), state).toEqual(expected);
  }
});

// The engine keeps a layer for every positioned box and every box drawn at less than full opacity,
// and goes through all of a column's layers, laid out or not, after each change in the column: a
// row has none of its own unless something is drawn over it.
test.describe("the pieces drawn over a row", () => {
  // Each line's or marker's edges against the row's box, top, right, bottom and left, in pixels.
  const placesOf = (page: Page, name: string) =>
    row(page, name).evaluate((container) => {
      const box = container.querySelector(".item")!.getBoundingClientRect();
      return [...container.querySelectorAll(".item-line, .item-into")].map((mark) => {
        const at = mark.getBoundingClientRect();
        const edges = [at.top - box.top, at.right - box.right, at.bottom - box.bottom];
        return [...edges, at.left - box.left].map(Math.round);
      });
    });

  test("a row with nothing over it is drawn without a layer of its own", async ({ page }) => {
    await openOutline(page, outline);
    await page.mouse.move(5, 790);
    const rows = await page.locator(".item-container").evaluateAll((containers) =>
      containers.map((container) => {
        const picture = container.querySelector(".check-picture");
        return [
          getComputedStyle(container.querySelector(".item")!).position,
          picture === null ? "no picture" : getComputedStyle(picture).position,
          picture === null ? "no picture" : getComputedStyle(picture, "::after").display,
        ].join(" ");
      }),
    );
    expect(rows).toEqual([
      "static static none",
      "static no picture no picture",
      "static static none",
    ]);
  });

  for (const [state, arrange, places] of [
    [
      "dragover-before",
      (s, id, drag) => {
        s.ui.selectedItem(id.a);
        s.ui.setDragging({ ...drag, itemId: id.a, selection: [id.a] } as never);
        s.ui.setHoveredItemId(id.b, "before");
      },
      [[-1, -1, -34, 1]],
    ],
    [
      "dragover-after",
      (s, id, drag) => {
        s.ui.selectedItem(id.a);
        s.ui.setDragging({ ...drag, itemId: id.a, selection: [id.a] } as never);
        s.ui.setHoveredItemId(id.b, "after");
      },
      [[34, -1, 1, 1]],
    ],
    [
      "dragover-in",
      (s, id, drag) => {
        s.ui.selectedItem(id.a);
        s.ui.setDragging({ ...drag, itemId: id.a, selection: [id.a] } as never);
        s.ui.setHoveredItemId(id.b, "in");
      },
      [
        [6, -285, -5, -19],
        [6, 19, -5, 285],
      ],
    ],
    [
      "context-indicator-after",
      (s, id) => {
        s.ui.selectedItem(id.a);
        s.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: id.b, x: 100, y: 100 });
        s.ui.updateContextHover("context-indicator-after", id.b);
      },
      [[34, -1, 1, 1]],
    ],
  ] as [string, Arrange, number[][]][]) {
    test(`the marks of "${state}" stand at the row's edges with the pointer elsewhere`, async ({
      page,
    }) => {
      await openOutline(page, outline);
      await page.mouse.move(5, 790);
      await arrangeIn(page, arrange);
      await expect(row(page, "b")).toHaveAttribute("data-state", state);
      expect(await placesOf(page, "b")).toEqual(places);
    });
  }
});

// Rows far down a long column are laid out only once they come near the viewport.
test.describe("a long column", () => {
  const long = flatRows(100);

  test("pads only its first row's top and its last row's bottom", async ({ page }) => {
    await openOutline(page, long);
    const paddings = await page
      .locator(".column[data-id=root] .item-container")
      .evaluateAll((rows) =>
        rows.map((container) => {
          const style = getComputedStyle(container);
          return `${style.paddingTop} ${style.paddingBottom}`;
        }),
      );
    expect(paddings).toHaveLength(long.length);
    const padded = paddings.flatMap((padding, at) =>
      padding === "0px 0px" ? [] : [[at, padding]],
    );
    expect(padded).toEqual([
      [0, "12px 0px"],
      [99, "0px 60px"],
    ]);
  });

  // A line drawn beside a row reaches outside its box: nothing around the row up to the scrolling
  // viewport may clip what it paints.
  const clipping = (mark: Element) => {
    const clippers = [];
    for (let node = mark.parentElement; node !== null; node = node.parentElement) {
      if (node.matches("[data-radix-scroll-area-viewport]")) break;
      const style = getComputedStyle(node);
      if (style.contentVisibility === "auto" || /paint|strict|content/.test(style.contain))
        clippers.push(node.className);
    }
    return clippers;
  };
  // Each arrangement runs in the page from its source text, given the state it is to show.
  type LineArrangement = (store: RootStore, ids: string[], state: string) => void;
  const dragOver: LineArrangement = (s, [first, row], state) => {
    s.ui.selectedItem(first);
    s.ui.setDragging({ status: "drag", itemId: first, selection: [first] } as never);
    s.ui.setHoveredItemId(row, state === "dragover-before" ? "before" : "after");
  };
  const lines: [string, string, LineArrangement][] = [
    ["dragover-before", ".item-line-before", dragOver],
    ["dragover-after", ".item-line-after", dragOver],
    [
      "context-indicator-after",
      ".item-line-context",
      (s, [first, row]) => {
        s.ui.selectedItem(first);
        s.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: row, x: 0, y: 0 });
        s.ui.updateContextHover("context-indicator-after", row);
      },
    ],
  ];
  for (const [state, mark, arrange] of lines) {
    test(`draws the line of ${state} unclipped on any row`, async ({ page }) => {
      await openOutline(page, long, { height: 600 });
      // The rows at the edges of the groups the column lays out, and one inside each group.
      const byId = new Map(long.map(({ name }) => [itemId(name), name]));
      const edges = await page.locator(".column[data-id=root] .row-group").evaluateAll((groups) =>
        groups.flatMap((group) => {
          const rows = group.querySelectorAll(":scope > .item-container");
          return [rows[0], rows[1], rows[rows.length - 1]].map((r) => r?.getAttribute("data-id"));
        }),
      );
      // r0 is the row the arrangements drag or select.
      const names = [...new Set(edges.flatMap((id) => byId.get(id ?? "") ?? []))].filter(
        (name) => name !== "r0",
      );
      expect(names.length).toBeGreaterThan(3);
      for (const name of names) {
        await row(page, name).scrollIntoViewIfNeeded();
        await inStore(
          page,
          (store, { source, ids, state }) => {
            store.ui.setDragging(null);
            store.ui.setHoveredItemId(null);
            store.ui.updateContextHover(null);
            store.ui.closeContextMenu();
            (0, eval)(`(${source})`)(store, ids, state);
          },
          { source: arrange.toString(), ids: [itemId("r0"), itemId(name)], state },
        );
        await expect(row(page, name), name).toHaveAttribute("data-state", state);
        const line = row(page, name).locator(mark);
        expect(await line.evaluate(clipping), name).toEqual([]);
      }
    });
  }
});

// The engine goes through the boxes it skips off screen at each change of the focus, the caret
// or the layout in a column: a long column holds its groups of rows in sections, skipped off
// screen as the groups are, so that there are a few dozen of them at its top, not every group.
test("holds a long column's groups of rows in sections skipped off screen", async ({ page }) => {
  await openOutline(page, flatRows(3000), { height: 600 });
  const shape = () =>
    page
      .locator(".column[data-id=root] .row-group")
      .first()
      .evaluate((first) => {
        const sections = [...first.parentElement!.parentElement!.children];
        const groups = sections.flatMap((section) => [...section.children]);
        const firstRow = (box: Element) => box.querySelector(".item-container")!;
        return {
          kinds: [...new Set(sections.map((section) => section.className))],
          groupKinds: [...new Set(groups.map((group) => group.className))],
          sections: sections.length,
          groups: groups.length,
          rows: groups.reduce((sum, group) => sum + group.childElementCount, 0),
          looks: [
            ...new Set(sections.map((section) => getComputedStyle(section).contentVisibility)),
          ],
          laidOut: sections.map((section) =>
            firstRow(section).checkVisibility({ contentVisibilityAuto: true }),
          ),
          plain: sections.flatMap((section) =>
            getComputedStyle(section).contentVisibility === "visible"
              ? [firstRow(section).getAttribute("data-id")]
              : [],
          ),
        };
      });
  const drawn = await shape();
  expect(drawn.kinds).toEqual(["row-section"]);
  expect(drawn.groupKinds).toEqual(["row-group"]);
  expect(drawn.rows).toBe(3000);
  expect(drawn.sections).toBeLessThan(drawn.groups / 8);
  expect(drawn.looks).toEqual(["auto"]);
  expect(drawn.laidOut[0]).toBe(true);
  expect(drawn.laidOut.at(-1)).toBe(false);
  // A row that reaches outside its group reaches outside its section too: both are drawn plain.
  await row(page, "r2000").scrollIntoViewIfNeeded();
  await inStore(
    page,
    (store, [first, other]) => {
      store.ui.selectedItem(first);
      store.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: other, x: 0, y: 0 });
      store.ui.updateContextHover("context-indicator-after", other);
    },
    [itemId("r0"), itemId("r2000")],
  );
  const sectionOf2000 = await row(page, "r2000").evaluate((container) =>
    container
      .parentElement!.parentElement!.querySelector(".item-container")!
      .getAttribute("data-id"),
  );
  await expect.poll(async () => (await shape()).plain).toEqual([sectionOf2000]);
});

// The containment of a group of rows is lifted exactly where a row reaches outside it: a line above
// or below a row, the copy of a dragged row, a row too long to lay out again and again.
test("draws as plain elements the groups of rows that reach outside them, and only those", async ({
  page,
}) => {
  const rows = flatRows(200);
  rows[150] = { name: "r150", text: "long ".repeat(2_500) };
  await openOutline(page, rows, { height: 600 });
  // Sent to the page as source text: it may use only its parameters.
  type Arrangement = (store: RootStore, ids: string[], kind: string) => void;
  const dragOver: Arrangement = (s, [first, , other], kind) => {
    s.ui.selectedItem(first);
    s.ui.setDragging({ status: "drag", itemId: first, selection: [first] } as never);
    s.ui.setHoveredItemId(other, kind as never);
  };
  // Each case: the arrangement, and the rows whose groups are drawn plain besides the long one.
  const cases: [string, Arrangement, string, string[]][] = [
    ["nothing", () => {}, "", []],
    ["a selection and editing", (s, [first]) => s.ui.setEditingItemId(first), "", []],
    ["a drag over a row's top", dragOver, "before", ["r0", "r90"]],
    ["a drag over a row's bottom", dragOver, "after", ["r0", "r90"]],
    ["a drag into a row", dragOver, "in", ["r0"]],
    [
      "a context menu inserting after a row",
      (s, [first, , other]) => {
        s.ui.selectedItem(first);
        s.ui.updateContextMenu({ isOpen: true, columnId: "root", itemId: other, x: 0, y: 0 });
        s.ui.updateContextHover("context-indicator-after", other);
      },
      "",
      ["r90"],
    ],
  ];
  const plainGroups = () =>
    page.locator(".column[data-id=root] .row-group").evaluateAll((groups) =>
      groups.flatMap((group) => {
        if (getComputedStyle(group).contentVisibility !== "visible") return [];
        return [group.querySelector(".item-container")?.getAttribute("data-id") ?? ""];
      }),
    );
  const firstRowOf = (names: string[]) =>
    page.evaluate(
      (ids) =>
        ids.map((id) => {
          const group = document.querySelector(`.item-container[data-id="${id}"]`)?.parentElement;
          return group?.querySelector(".item-container")?.getAttribute("data-id") ?? "";
        }),
      names.map(itemId),
    );
  for (const [name, arrange, kind, plain] of cases) {
    await inStore(
      page,
      (store, { source, ids, kind }) => {
        store.ui.setDragging(null);
        store.ui.setHoveredItemId(null);
        store.ui.updateContextHover(null);
        store.ui.closeContextMenu();
        store.ui.setEditingItemId(null);
        (0, eval)(`(${source})`)(store, ids, kind);
      },
      { source: arrange.toString(), ids: [itemId("r0"), itemId("r1"), itemId("r90")], kind },
    );
    const expected = [...new Set(await firstRowOf([...plain, "r150"]))].sort();
    await expect.poll(async () => (await plainGroups()).sort(), name).toEqual(expected);
  }
});

function corners(page: Page, name: string) {
  return row(page, name)
    .locator(".item")
    .evaluate((box) => {
      const style = getComputedStyle(box);
      return [
        style.borderTopLeftRadius,
        style.borderTopRightRadius,
        style.borderBottomRightRadius,
        style.borderBottomLeftRadius,
      ].join(" ");
    });
}

test.describe("a run of selected rows reads as one block", () => {
  const five: OutlineRow[] = ["r0", "r1", "r2", "r3", "r4", "r5"].map((name) => ({ name }));
  for (const [title, selected, hover, expected] of [
    [
      "four selected rows",
      ["r1", "r2", "r3", "r4"],
      false,
      {
        r0: "6px 6px 6px 6px",
        r1: "6px 6px 0px 0px",
        r2: "0px 0px 0px 0px",
        r4: "0px 0px 6px 6px",
      },
    ],
    ["a lone selected row", ["r2"], false, { r2: "6px 6px 6px 6px" }],
    [
      "rows marked by a menu entry",
      ["r1", "r2"],
      true,
      { r1: "6px 6px 0px 0px", r2: "0px 0px 6px 6px", r3: "6px 6px 6px 6px" },
    ],
  ] as const) {
    test(title, async ({ page }) => {
      await openOutline(page, five);
      await inStore(
        page,
        (store, { names, marked }) => {
          store.ui.selectedItem(names[0]);
          store.ui.addItemsToSelection(names.slice(1));
          if (marked) {
            store.ui.updateContextMenu({
              isOpen: true,
              columnId: "root",
              itemId: names[0],
              x: 0,
              y: 0,
            });
            store.ui.updateContextHover("context-selection");
          }
        },
        { names: selected.map(itemId), marked: hover },
      );
      for (const [name, radii] of Object.entries(expected)) {
        expect(await corners(page, name), name).toBe(radii);
      }
    });
  }
});

test.describe("the + button", () => {
  for (const [title, arrange, shown] of [
    ["shows on hover while something is selected", (s, id) => s.ui.selectedItem(id.c), true],
    ["is absent with nothing selected", () => {}, false],
    ["is absent while editing", (s, id) => s.ui.setEditingItemId(id.c), false],
  ] as [string, Arrange, boolean][]) {
    test(title, async ({ page }) => {
      await openOutline(page, outline);
      await arrangeIn(page, arrange);
      const plus = row(page, "a").locator("button");
      // Drawn for the row under the pointer alone.
      await expect(plus).toHaveCount(0);
      await row(page, "a").locator(".editor").hover();
      await expect(plus).toHaveCount(shown ? 1 : 0);
      if (!shown) return;
      await expect(plus).toHaveCSS("opacity", "1");
      await expect(row(page, "b").locator("button")).toHaveCount(0);
    });
  }

  test("makes an empty item below its row and edits it", async ({ page }) => {
    await openOutline(page, outline);
    await inStore(page, (store, id) => store.ui.selectedItem(id), ids.c);
    await row(page, "a").locator(".editor").hover();
    await row(page, "a").locator("button").click();
    const rows = page.locator(".column[data-id=root] .item-container");
    await expect(rows).toHaveCount(4);
    await expect(rows.nth(1)).toHaveAttribute("data-state", "editing");
    await expect(rows.nth(1).locator(".editor")).toBeFocused();
  });
});

test("a click on a check box toggles the item without selecting it", async ({ page }) => {
  await openOutline(page, outline);
  const finished = () => inStore(page, (store, id) => store.pool.getItemById(id)?.finished, ids.a);
  const box = row(page, "a").locator(".item-checkbox");
  await box.click();
  expect(await finished()).toBe(true);
  await expect(box.locator("polyline")).toHaveAttribute("stroke", "#fff");
  await expect(box.locator("rect").first()).toHaveAttribute("stroke", "#e6e6e6");
  await expect(row(page, "a").locator(".item > div").last()).toHaveCSS(
    "text-decoration-line",
    "line-through",
  );
  await expect(row(page, "a").locator(".item > div").last()).toHaveCSS(
    "color",
    "rgb(161, 161, 161)",
  );
  expect(await inStore(page, (store) => store.ui.selection.slice())).toEqual([]);
  await box.click();
  expect(await finished()).toBe(false);
  await expect(box.locator("polyline")).toHaveAttribute("stroke", "none");
});

test.describe("the progress circle", () => {
  const family: OutlineRow[] = [
    {
      name: "p",
      text: "Parent",
      finished: true,
      children: [
        { name: "p1", finished: true },
        { name: "p2", finished: false },
      ],
    },
    { name: "q" },
  ];

  for (const [title, arrange, colour] of [
    ["is grey on a plain row", () => {}, "#d1d5db"],
    ["is white on a selected row", (s, id) => s.ui.selectedItem(id.p), "#ffffff"],
    [
      "is white on a path row",
      (s, id) => {
        s.ui.openFolder(id.p1);
        s.ui.selectedItem(id.p1);
      },
      "#ffffff",
    ],
  ] as [string, Arrange, string][]) {
    test(title, async ({ page }) => {
      await openOutline(page, family);
      await arrangeIn(page, arrange);
      const outlineCircle = row(page, "p").locator("svg.progress-circle circle").first();
      await expect(outlineCircle).toHaveAttribute("stroke", colour);
    });
  }

  test("shows a half pie, is never struck through, and fills when the rest is done", async ({
    page,
  }) => {
    await openOutline(page, family);
    const circle = row(page, "p").locator("svg.progress-circle");
    await expect(circle.locator("path")).toHaveAttribute(
      "d",
      "M 11 11 L 11 16.25 A 5.25 5.25 0 0 0 11 5.75 Z",
    );
    await expect(row(page, "p").locator(".item-checkbox")).toHaveCount(0);
    await expect(row(page, "p").locator(".item > div").last()).toHaveCSS(
      "text-decoration-line",
      "none",
    );
    await inStore(page, (store) => {
      store.ui.openFolder(store.pool.items[0].id);
      store.ui.selectedItem(store.pool.items[0].id);
    });
    await row(page, "p2").locator(".item-checkbox").click();
    await expect(circle.locator("polyline")).toHaveCount(1);
    await expect(circle.locator("path")).toHaveCount(0);
    await expect(circle.locator("circle").first()).toHaveAttribute("stroke", "#ffffff");
  });
});

test.describe("the copy that follows a drag", () => {
  const family: OutlineRow[] = [
    {
      name: "top",
      text: "Top",
      children: [
        {
          name: "mid",
          text: "Middle",
          children: [
            { name: "x", text: "First" },
            { name: "y", text: "Second", children: [{ name: "y1" }] },
            { name: "z", text: "Third" },
          ],
        },
      ],
    },
  ];

  async function drag(page: Page, selected: string[]) {
    await inStore(
      page,
      (store, names) => {
        store.ui.openFolder(names[0]);
        store.ui.selectedItem(names[0]);
        store.ui.addItemsToSelection(names.slice(1));
        store.ui.setMousePosition({ clientX: 600, clientY: 300, pageX: 600, pageY: 300 });
        const record = {
          status: "start" as const,
          isCopy: false,
          itemId: names[0],
          mouseDownX: 0,
          mouseDownY: 0,
          cloneOffsetX: 20,
          cloneOffsetY: 10,
          cloneWidth: 250,
          cloneHeight: 35,
          selection: names,
        };
        store.ui.setDragging(record);
        store.ui.setDragging({ ...record, status: "drag" });
      },
      selected.map(itemId),
    );
  }

  test("shows the count of three, the copy icon while the modifier is held, a check box for a parent, and dims ancestors", async ({
    page,
  }) => {
    await openOutline(page, family);
    await drag(page, ["y", "x", "z"]);
    const copy = page.locator(".drag-copy");
    await expect(copy).toHaveCount(1);
    await expect(copy.locator(".fa-copy")).toHaveCount(0);
    // Holding the duplicate modifier turns the drag into a copy at the next poll.
    await page.keyboard.down("Control");
    await expect(copy).toHaveCSS("left", "580px");
    await expect(copy).toHaveCSS("top", "290px");
    // Placed against the window, whatever holds the dragged row.
    expect(await copy.boundingBox()).toMatchObject({ x: 580, y: 290 });
    await expect(copy).toHaveCSS("width", "250px");
    await expect(copy.locator(".item-checkbox")).toHaveCount(1);
    await expect(copy.locator(".progress-circle")).toHaveCount(0);
    await expect(copy).toContainText("Second");
    await expect(copy.locator(".drag-copy-count")).toHaveText("3");
    await expect(copy.locator(".fa-copy")).toHaveCount(1);
    await page.keyboard.up("Control");
    await expect(copy.locator(".fa-copy")).toHaveCount(0);
    for (const ancestor of ["top", "mid"]) {
      const holders = row(page, ancestor).locator(".item > div");
      await expect(holders.first()).toHaveCSS("opacity", "0.5");
      await expect(holders.last()).toHaveCSS("opacity", "0.5");
      await expect(holders.last()).toHaveCSS("cursor", "not-allowed");
    }
    for (const picked of ["x", "y", "z"]) {
      await expect(row(page, picked)).toHaveAttribute("data-state", "picking");
    }
    await expect(page.locator(`.column[data-id="${itemId("y")}"]`)).toBeHidden();
  });

  test("shows no count for one item and no icon while moving", async ({ page }) => {
    await openOutline(page, family);
    await drag(page, ["x"]);
    const copy = page.locator(".drag-copy");
    await expect(copy).toContainText("First");
    await expect(copy.locator(".drag-copy-count")).toHaveCount(0);
    await expect(copy.locator(".fa-copy")).toHaveCount(0);
    await inStore(page, (store) => store.ui.setDragging(null));
    await expect(copy).toHaveCount(0);
    await expect(row(page, "top").locator(".item > div").first()).toHaveCSS("opacity", "1");
  });
});

test("an item's text is shown as text, never as markup", async ({ page }) => {
  const markup = '<img src="x" onerror="window.__injected = true"><b>bold</b>';
  await openOutline(page, [{ name: "m", text: markup, children: [{ name: "m1" }] }]);
  await inStore(
    page,
    (store, id) => {
      store.ui.openFolder(id);
      store.ui.selectedItem(id);
    },
    itemId("m1"),
  );
  await expect(editor(page, "m")).toHaveText(markup);
  await expect(page.locator(`.column[data-id="${itemId("m")}"] .column-header`)).toContainText(
    markup,
  );
  await expect(page.locator("img, b")).toHaveCount(0);
  expect(await page.evaluate(() => "__injected" in window)).toBe(false);
});

test("a word longer than the column wraps inside its row", async ({ page }) => {
  await openOutline(page, [{ name: "w", text: "x".repeat(120) }], { width: 700 });
  const [rowBox, columnBox] = await Promise.all([
    row(page, "w").locator(".item").boundingBox(),
    page.locator(".column[data-id=root]").boundingBox(),
  ]);
  expect(rowBox!.x + rowBox!.width).toBeLessThanOrEqual(columnBox!.x + columnBox!.width);
  expect(rowBox!.height).toBeGreaterThan(40);
});
