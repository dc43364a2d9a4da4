/* global console, window */
// Renders of the rows per pointer move while a drag runs over a column of 1,000 rows, against the
// number of rows whose state changed at that move (the goal: no more renders than that).
// Prints the figure; asserts nothing.
//   node bench/pointerDrag.mjs            (from frontend/; it builds its own page)
import { openBenchPage } from "./benchPage.mjs";

const { page, close } = await openBenchPage("pointerDrag", { width: 1400, height: 900 });
try {
  await page.waitForFunction(() => window.dragBench !== undefined);
  await page.waitForSelector(".item-container");
  const { moves, rowRenders, rowsChanged } = await page.evaluate(() => window.dragBench.run());
  const renders = rowRenders / moves;
  const changed = rowsChanged / moves;
  console.log(
    `drag over 1,000 rows: ${renders.toFixed(2)} row renders per pointer move, ` +
      `${(renders / changed).toFixed(2)}x the rows whose state changed ` +
      `(${changed.toFixed(2)} per move, ${moves} moves)`,
  );
} finally {
  await close();
}
