import type { Page } from "@playwright/test";
import { expect, test } from "./fakeBridge";
import {
  flatRows,
  inStore,
  inTransaction,
  itemId,
  openOutline,
  row,
  type OutlineRow,
} from "./viewsFixture";

// The lines between the items of the open path, measured against the rows they join.

test.describe.configure({ timeout: 60_000 });

interface Line {
  d: string;
  stroke: string;
  gradient: { x1: string; y1: string; x2: string; y2: string } | null;
}

function lines(page: Page): Promise<Line[]> {
  return page.locator("svg.path-connector").evaluateAll((drawings) =>
    drawings.map((drawing) => {
      const gradient = drawing.querySelector("linearGradient");
      const vector = (name: string) => gradient?.getAttribute(name) ?? "";
      return {
        d: drawing.querySelector("path")?.getAttribute("d") ?? "",
        stroke: drawing.querySelector("path")?.getAttribute("stroke") ?? "",
        gradient:
          gradient === null
            ? null
            : { x1: vector("x1"), y1: vector("y1"), x2: vector("x2"), y2: vector("y2") },
      };
    }),
  );
}

/** The line that joins two rows, worked out from their boxes as they are now. */
async function expectedPath(page: Page, from: string, to: string): Promise<string> {
  const [start, end, origin] = await Promise.all([
    row(page, from).locator(".item").boundingBox(),
    row(page, to).locator(".item").boundingBox(),
    page.locator(".columns-container").boundingBox(),
  ]);
  const sx = start!.x + start!.width - origin!.x - 1;
  const sy = start!.y + start!.height / 2 - origin!.y;
  const ex = end!.x - origin!.x;
  const ey = end!.y + end!.height / 2 - origin!.y;
  const mx = sx + (ex - sx) * 0.5;
  return `M ${sx} ${sy} C ${mx} ${sy}, ${mx} ${ey}, ${ex} ${ey}`;
}

async function open(page: Page, path: string[], selected: string): Promise<void> {
  await inStore(
    page,
    (store, { chain, anchor }) => {
      store.ui.path.replace(chain);
      store.ui.selectedItem(anchor);
    },
    { chain: path.map(itemId), anchor: itemId(selected) },
  );
}

const tree: OutlineRow[] = [
  { name: "other", text: "Other" },
  {
    name: "a",
    text: "Groceries",
    children: [
      { name: "b0", text: "Fruit" },
      {
        name: "b",
        text: "Dairy",
        children: [{ name: "c0" }, { name: "c", children: [{ name: "d" }] }],
      },
      { name: "b2", text: "Bakery" },
    ],
  },
];

test.describe("which lines are drawn", () => {
  for (const [title, path, selected, expected] of [
    ["a path of one item draws none", ["a"], "a", []],
    ["the line into the selected item has the gradient", ["a", "b"], "b", ["gradient"]],
    [
      "a path of three draws two, the last with the gradient",
      ["a", "b", "c"],
      "c",
      ["plain", "gradient"],
    ],
    [
      "with the selection left of the open item, none has it",
      ["a", "b", "c"],
      "a",
      ["plain", "plain"],
    ],
  ] as const) {
    test(title, async ({ page }) => {
      await openOutline(page, tree);
      await open(page, [...path], selected);
      await expect(page.locator("svg.path-connector")).toHaveCount(expected.length);
      const drawn = await lines(page);
      for (const [at, kind] of expected.entries()) {
        const [from, to] = [path[at], path[at + 1]];
        expect(drawn[at].d).toBe(await expectedPath(page, from, to));
        expect(drawn[at].stroke).toBe(
          kind === "gradient" ? `url(#gradient-${itemId(from)}-${itemId(to)})` : "#525252",
        );
        expect(drawn[at].gradient === null).toBe(kind === "plain");
      }
    });
  }

  test("a level line's gradient still has a height", async ({ page }) => {
    await openOutline(page, [{ name: "a", children: [{ name: "b" }] }]);
    await open(page, ["a", "b"], "b");
    const [line] = await lines(page);
    const [, sx, sy, ex] = /^M (\S+) (\S+) C \S+ \S+, \S+ \S+, (\S+) (\S+)$/.exec(line.d)!;
    expect(line.gradient).toEqual({ x1: sx, y1: sy, x2: ex, y2: String(Number(sy) + 10) });
  });

  test("a line into a column that is not shown is not drawn", async ({ page }) => {
    await openOutline(page, tree, { width: 1050 });
    await open(page, ["a", "b", "c", "d"], "d");
    await expect(page.locator(".column")).toHaveCount(3);
    await expect(page.locator("svg.path-connector")).toHaveCount(2);
  });

  test("the lines go away during a drag and a context menu, and come back after", async ({
    page,
  }) => {
    await openOutline(page, tree);
    await open(page, ["a", "b"], "b");
    await expect(page.locator("svg.path-connector")).toHaveCount(1);
    for (const [start, end] of [
      ["drag", "no drag"],
      ["menu", "no menu"],
    ]) {
      await inStore(
        page,
        (store, phase) => {
          if (phase === "drag") {
            const record = {
              status: "drag" as const,
              isCopy: false,
              itemId: store.ui.selection[0],
            };
            store.ui.setDragging({
              ...record,
              mouseDownX: 0,
              mouseDownY: 0,
              cloneOffsetX: 0,
              cloneOffsetY: 0,
              cloneWidth: 0,
              cloneHeight: 0,
              selection: [],
            });
          } else {
            store.ui.updateContextMenu({
              isOpen: true,
              columnId: "root",
              itemId: null,
              x: 0,
              y: 0,
            });
          }
        },
        start,
      );
      await expect(page.locator("svg.path-connector")).toHaveCount(0);
      await inStore(
        page,
        (store, phase) =>
          phase === "no drag" ? store.ui.setDragging(null) : store.ui.closeContextMenu(),
        end,
      );
      await expect(page.locator("svg.path-connector")).toHaveCount(1);
      expect((await lines(page))[0].d).toBe(await expectedPath(page, "a", "b"));
    }
  });
});

test.describe("the lines follow the rows", () => {
  test("when the column scrolls", async ({ page }) => {
    const rows = flatRows(40);
    rows[30].children = [{ name: "child" }];
    await openOutline(page, rows, { height: 600 });
    await row(page, "r30").scrollIntoViewIfNeeded();
    await open(page, ["r30", "child"], "child");
    await expect
      .poll(async () => (await lines(page))[0]?.d)
      .toBe(await expectedPath(page, "r30", "child"));
    const before = (await lines(page))[0].d;
    await page.locator('.column[data-id="root"] .overscroll-contain').evaluate((viewport) => {
      viewport.scrollTop -= 140;
    });
    await expect.poll(async () => (await lines(page))[0].d).not.toBe(before);
    expect((await lines(page))[0].d).toBe(await expectedPath(page, "r30", "child"));
  });

  test("when the open item moves down with the keyboard", async ({ page }) => {
    await openOutline(page, tree);
    await open(page, ["a", "b"], "b");
    const before = (await lines(page))[0].d;
    await page.keyboard.press("Control+ArrowDown");
    await expect(page.locator(".column").nth(1).locator(".item-container").nth(2)).toHaveAttribute(
      "data-id",
      itemId("b"),
    );
    await expect.poll(async () => (await lines(page))[0].d).not.toBe(before);
    expect((await lines(page))[0].d).toBe(await expectedPath(page, "a", "b"));
  });

  test("when a row above the start re-wraps", async ({ page }) => {
    await openOutline(page, tree);
    await open(page, ["a", "b"], "b");
    const before = (await lines(page))[0].d;
    await inTransaction(
      page,
      (store, id) =>
        store.pool.getItemById(id)?.updateText("A text long enough to wrap over two lines"),
      itemId("other"),
    );
    await expect.poll(async () => (await lines(page))[0].d).not.toBe(before);
    expect((await lines(page))[0].d).toBe(await expectedPath(page, "a", "b"));
  });
});
