import { describe, expect, it } from "vitest";
import { inlineStylesheets, rebaseUrls } from "./inlineStylesheets.ts";

describe("stylesheets written into the index page", () => {
  it.each([
    ["a parent folder", `url("../webfonts/a.woff2")`, `url("/fontawesome/webfonts/a.woff2")`],
    ["the same folder, unquoted", `url(b.ttf)`, `url(/fontawesome/css/b.ttf)`],
    ["single quotes and a query", `url( './c.svg?v=2' )`, `url('/fontawesome/css/c.svg?v=2')`],
    ["an absolute path", `url(/assets/d.woff2)`, `url(/assets/d.woff2)`],
    ["a data address", `url(data:image/png;base64,AAAA)`, `url(data:image/png;base64,AAAA)`],
    ["another host", `url(https://x.example/e.png)`, `url(https://x.example/e.png)`],
    ["a fragment of the page", `url(#f)`, `url(#f)`],
  ])("keep pointing at the same file: %s", (_, css, rebased) => {
    expect(rebaseUrls(`a{b:${css}}`, "/fontawesome/css/light.css")).toBe(`a{b:${rebased}}`);
  });

  it("replace the links that have a source, in place, and keep the others", () => {
    const page = [
      `<link rel="icon" href="/vintrel.svg" />`,
      `<link rel="stylesheet" href="/fontawesome/css/light.css" />`,
      `<script type="module" crossorigin src="/assets/index.js"></script>`,
      `<link rel="stylesheet" crossorigin href="/assets/index.css">`,
      `<link rel="stylesheet" href="/elsewhere.css">`,
    ].join("\n");
    const sources: Record<string, string> = {
      "/fontawesome/css/light.css": `@font-face{src:url("../webfonts/fa.woff2")}`,
      "/assets/index.css": `body{color:red}.x::after{content:"</style>"}`,
    };
    expect(inlineStylesheets(page, (href) => sources[href] ?? null)).toBe(
      [
        `<link rel="icon" href="/vintrel.svg" />`,
        `<style>@font-face{src:url("/fontawesome/webfonts/fa.woff2")}</style>`,
        `<script type="module" crossorigin src="/assets/index.js"></script>`,
        `<style>body{color:red}.x::after{content:"<\\/style>"}</style>`,
        `<link rel="stylesheet" href="/elsewhere.css">`,
      ].join("\n"),
    );
  });
});
