export const MAX_ITEM_TEXT_LENGTH = 1000;

/** The one-line form of a text: line-break runs and whitespace runs become one space, ends trimmed. */
export function toSingleLine(text: string): string {
  return text
    .replace(/[\r\n]+/g, " ")
    .replace(/\s{2,}/g, " ")
    .trim();
}

/**
 * What a paste may insert, in UTF-16 code units: the clipboard text cut so that the displayed text,
 * with the selection replaced, stays within MAX_ITEM_TEXT_LENGTH. Empty when there is no room.
 */
export function pasteAllowance(
  pasted: string,
  displayedLength: number,
  selectedLength: number,
): string {
  const room = MAX_ITEM_TEXT_LENGTH - (displayedLength - selectedLength);
  if (room <= 0) return "";
  const cut = pasted.slice(0, room);
  // A cut between the two halves of a character would leave half a character in the text.
  const last = cut.charCodeAt(cut.length - 1);
  const splitsPair = cut.length < pasted.length && last >= 0xd800 && last <= 0xdbff;
  return splitsPair ? cut.slice(0, -1) : cut;
}
