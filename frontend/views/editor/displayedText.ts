// What an editor element shows as text, without laying it out.

const INLINE = /^(inline|contents)/;

/**
 * The element's text as it shows it, read from its nodes: a line break for each `<br>` and around
 * each block inside, as `innerText` gives them. `innerText` would lay the text out first, on every
 * key, and walk a long text once more through the layout.
 */
export function displayedText(element: HTMLElement): string {
  const only = element.firstChild;
  if (only === null) return "";
  if (only === element.lastChild && only instanceof Text) return only.data;
  const parts: string[] = [];
  // Each block is closed once its last node has been read: the walk keeps the blocks still open.
  const open: Element[] = [];
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    while (open.length > 0 && !open[open.length - 1].contains(node)) {
      open.pop();
      parts.push("\n");
    }
    if (node instanceof Text) parts.push(node.data);
    else if (node.nodeName === "BR") parts.push("\n");
    else if (node instanceof Element && !INLINE.test(getComputedStyle(node).display)) {
      parts.push("\n");
      open.push(node);
    }
  }
  for (let left = open.length; left > 0; left--) parts.push("\n");
  return parts.join("");
}
