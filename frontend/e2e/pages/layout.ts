// The test page's fixed sizes, shared by the page and the tests that aim at its zones.

export const COLUMN_WIDTH = 350;
export const HEADER_HEIGHT = 40;
export const ROW_HEIGHT = 35;
export const FIRST_ROW_PADDING = 12;
export const LAST_ROW_PADDING = 60;
export const SIDE_PADDING = 30;

/** The top of row `at`'s box in a column whose header is `header` px high. */
export function rowBoxTop(at: number, header = HEADER_HEIGHT): number {
  return header + FIRST_ROW_PADDING + at * ROW_HEIGHT;
}
