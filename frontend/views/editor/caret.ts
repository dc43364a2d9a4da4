// Where the caret is in an editor element, and where to put it when editing moves between items.

/** Distance within which the caret's line box counts as the element's first or last line. */
export const CARET_LINE_TOLERANCE = 10;

function contentsRange(element: HTMLElement): Range {
  const range = document.createRange();
  range.selectNodeContents(element);
  return range;
}

function currentSelection(): Selection | null {
  const selection = window.getSelection();
  return selection !== null && selection.rangeCount > 0 ? selection : null;
}

function textLength(element: HTMLElement): number {
  return (element.textContent ?? "").length;
}

function firstTextNode(element: HTMLElement): Text | null {
  const first = element.firstChild;
  return first !== null && first.nodeType === Node.TEXT_NODE ? (first as Text) : null;
}

export function isSingleLine(element: HTMLElement): boolean {
  return contentsRange(element).getClientRects().length <= 1;
}

export function caretOffset(element: HTMLElement): number {
  const selection = currentSelection();
  if (selection === null) return 0;
  const start = selection.getRangeAt(0);
  const before = document.createRange();
  before.setStart(element, 0);
  before.setEnd(start.startContainer, start.startOffset);
  return before.toString().length;
}

export function isCaretOnFirstLine(element: HTMLElement): boolean {
  const selection = currentSelection();
  if (selection === null) return false;
  if (isSingleLine(element) || caretOffset(element) === 0) return true;
  const rects = selection.getRangeAt(0).getClientRects();
  if (rects.length === 0) return false;
  return rects[0].top - element.getBoundingClientRect().top < CARET_LINE_TOLERANCE;
}

export function isCaretOnLastLine(element: HTMLElement): boolean {
  const selection = currentSelection();
  if (selection === null) return false;
  if (isSingleLine(element) || caretOffset(element) === textLength(element)) return true;
  const rects = selection.getRangeAt(0).getClientRects();
  if (rects.length === 0) return false;
  return (
    element.getBoundingClientRect().bottom - rects[rects.length - 1].bottom < CARET_LINE_TOLERANCE
  );
}

/** The caret's column, handed to the neighbouring item; it assumes characters of even width. */
export function estimateCaretColumn(element: HTMLElement): number {
  const selection = currentSelection();
  if (selection === null || element.firstChild === null) return 0;
  const range = selection.getRangeAt(0);
  const first = element.firstChild;
  const length = textLength(element);
  if (range.endContainer === first && range.endOffset === (first.textContent ?? "").length) {
    return contentsRange(element).getClientRects().length === 0 ? 0 : length;
  }
  if (length === 0) return 0;
  const whole = contentsRange(element).getBoundingClientRect().width;
  const upToCaret = document.createRange();
  upToCaret.setStart(element, 0);
  upToCaret.setEnd(range.endContainer, range.endOffset);
  const part = upToCaret.getBoundingClientRect().width;
  return whole === 0 ? 0 : Math.round((part / whole) * length);
}

function afterFocus(element: HTMLElement, place: () => void): void {
  element.focus();
  requestAnimationFrame(place);
}

export function placeCaretAtEnd(element: HTMLElement): void {
  afterFocus(element, () => {
    const selection = window.getSelection();
    if (selection === null) return;
    // An empty editor has one place for the caret, where the focus has put it. Put there again,
    // the engine would work the selection out anew, which in a column of many thousand rows costs
    // about what the focus did.
    if (
      textLength(element) === 0 &&
      selection.isCollapsed &&
      element.contains(selection.anchorNode)
    ) {
      return;
    }
    selection.selectAllChildren(element);
    selection.collapseToEnd();
  });
}

export function placeCaretAtOffset(element: HTMLElement, offset: number): void {
  afterFocus(element, () => {
    const selection = window.getSelection();
    const text = firstTextNode(element);
    if (selection === null || textLength(element) === 0 || text === null) return;
    try {
      selection.collapse(text, Math.min(offset, text.length));
    } catch {
      selection.collapse(text, 0);
    }
  });
}

/**
 * Focus with the caret put back at once, at an offset of the text or at its end: the element is
 * laid out already, and keys typed right after must land where the caret was.
 */
export function restoreCaret(element: HTMLElement, offset: number | null): void {
  element.focus();
  const selection = window.getSelection();
  if (selection === null) return;
  const text = firstTextNode(element);
  if (offset === null || text === null) {
    selection.selectAllChildren(element);
    selection.collapseToEnd();
  } else {
    selection.collapse(text, Math.min(offset, text.length));
  }
}

/** How many characters the text node lays out on its last line. */
function charactersOnLastLine(text: Text): number {
  const length = text.length;
  const range = document.createRange();
  const topOf = (at: number) => {
    range.setStart(text, at);
    range.setEnd(text, at + 1);
    return range.getBoundingClientRect().top;
  };
  const lastTop = topOf(length - 1);
  // Line tops only grow along the text, so the last line's first character is found by halving.
  let low = 0;
  let high = length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (lastTop - topOf(middle) < 1) high = middle;
    else low = middle + 1;
  }
  return length - low;
}

export function placeCaretOnLastLine(element: HTMLElement, column: number): void {
  afterFocus(element, () => {
    const selection = window.getSelection();
    const text = firstTextNode(element);
    if (selection === null || contentsRange(element).getClientRects().length === 0) return;
    if (textLength(element) === 0 || text === null) return;
    const onLastLine = charactersOnLastLine(text);
    selection.collapse(text, text.length - onLastLine + Math.min(column, onLastLine));
  });
}
