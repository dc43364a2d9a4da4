import { resolve } from "node:path";
import { expect, test } from "@playwright/test";
import { harnessPage } from "./harnessPage";

// The text an editor's input reads off its element, against what the engine's own `innerText`
// gives for the same contents: the same one-line value, whatever nodes the editing left behind.

const source = (name: string) => "/@fs" + resolve(import.meta.dirname, "../views/editor", name);

const PAGE = harnessPage(
  `import { displayedText } from "${source("displayedText.ts")}";
import { toSingleLine } from "${source("singleLine.ts")}";
window.__editorText = { displayedText, toSingleLine };`,
  '<div class="editor" contenteditable="plaintext-only" style="white-space: pre-wrap"></div>',
);

declare global {
  interface Window {
    __editorText: {
      displayedText(element: HTMLElement): string;
      toSingleLine(text: string): string;
    };
  }
}

test.describe.configure({ timeout: 120_000 });

// Contents as the editing may leave them: [label, nodes as HTML (a "|" splits two text nodes),
// the text read, the one-line value].
const CASES: ReadonlyArray<readonly [string, string, string, string]> = [
  ["empty", "", "", ""],
  ["one text node", "Tea cup", "Tea cup", "Tea cup"],
  ["two text nodes", "Tea| cup", "Tea cup", "Tea cup"],
  ["a line break", "Tea<br>cup", "Tea\ncup", "Tea cup"],
  ["a trailing line break", "Tea cup<br>", "Tea cup\n", "Tea cup"],
  ["blocks", "<div>Tea</div><div>cup</div>", "\nTea\n\ncup\n", "Tea cup"],
  ["text then a block", "Tea<div>cup<br></div>", "Tea\ncup\n\n", "Tea cup"],
  ["nested blocks", "<div><div>Tea</div>cup</div>", "\n\nTea\ncup\n", "Tea cup"],
  ["an inline element", "Te<span>a c</span>up", "Tea cup", "Tea cup"],
  ["no-break spaces", "Tea\u00a0\u00a0cup\u00a0", "Tea\u00a0\u00a0cup\u00a0", "Tea cup"],
  ["a block then text", "<div>Tea</div>cup", "\nTea\ncup", "Tea cup"],
];

test("reads every shape of contents as the engine's innerText reads it", async ({ page }) => {
  await page.route(
    (url) => url.pathname === "/",
    (route) => route.fulfill({ contentType: "text/html", body: PAGE }),
  );
  await page.goto("/");
  await page.waitForFunction(() => "__editorText" in window);
  for (const [label, html, read, value] of CASES) {
    const found = await page.evaluate((html) => {
      const element = document.querySelector<HTMLElement>(".editor")!;
      element.replaceChildren();
      const [first, ...rest] = html.split("|");
      element.innerHTML = first;
      for (const part of rest) element.append(document.createTextNode(part));
      const { displayedText, toSingleLine } = window.__editorText;
      const text = displayedText(element);
      return { text, value: toSingleLine(text), engine: toSingleLine(element.innerText) };
    }, html);
    expect(found, label).toEqual({ text: read, value, engine: value });
  }
});
