// The start of a long text, for the places that can show only the start of one: a text of
// millions of characters laid out whole, only to be clipped, holds the window for seconds.

/** Code units enough to fill one clipped line: a column is narrower than 700 px, and even a text
 * of the narrowest glyphs fills that long before. */
export const LINE_HEAD_LENGTH = 2000;

/** Code units a tooltip shows of an item's text; a longer text is cut and ends with an ellipsis. */
export const TOOLTIP_LENGTH = 2000;

/** The start of `text`, at most `length` code units, never half a character. */
export function textHead(text: string, length: number): string {
  if (text.length <= length) return text;
  const last = text.charCodeAt(length - 1);
  const splitsPair = last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, splitsPair ? length - 1 : length);
}

/** The tooltip of an item's text: the text itself, or its start and an ellipsis. */
export function tooltipText(text: string): string {
  return text.length <= TOOLTIP_LENGTH ? text : `${textHead(text, TOOLTIP_LENGTH)}…`;
}
