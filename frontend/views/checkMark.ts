// The check mark shared by the check box and the full progress circle, in units of the drawing's side.
const MARK = [
  [0.35, 0.55],
  [0.45, 0.65],
  [0.65, 0.4],
] as const;

/** The mark's polyline points for a drawing of side `side`. */
export function checkMarkPoints(side: number): string {
  return MARK.map(([x, y]) => `${round(x * side)},${round(y * side)}`).join(" ");
}

/** The mark's drawn length, the dash length that hides or shows all of it. */
export function checkMarkLength(side: number): number {
  let length = 0;
  for (let at = 1; at < MARK.length; at++) {
    length += Math.hypot(MARK[at][0] - MARK[at - 1][0], MARK[at][1] - MARK[at - 1][1]);
  }
  return length * side;
}

// Keeps the drawn numbers short: 0.35 * 22 is 7.699999999999999 in floating point.
export function round(value: number): number {
  return Math.round(value * 1000) / 1000;
}
