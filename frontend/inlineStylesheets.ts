// The index page's stylesheets, written into the page itself at build time: the page then asks
// for no stylesheet before its script can run, which otherwise waits for every one of them.
import type { Plugin } from "vite";

/** A stylesheet's text by the address the page links it with, or null for one not ours. */
export type StylesheetSource = (href: string) => string | null;

const STYLESHEET_LINK = /<link\b[^>]*\brel="stylesheet"[^>]*>/g;
const HREF = /\bhref="([^"]+)"/;
// url(...) with its quotes, if any; data: and absolute addresses stay as they are.
const RELATIVE_URL = /url\(\s*(["']?)(?![a-z]+:|\/|#)([^"')]+)\1\s*\)/gi;

/** The sheet's relative addresses resolved against its own address, as they were when linked. */
export function rebaseUrls(css: string, href: string): string {
  const base = new URL(href, "http://page.invalid");
  return css.replace(RELATIVE_URL, (_, quote: string, target: string) => {
    const resolved = new URL(target, base);
    return `url(${quote}${resolved.pathname}${resolved.search}${resolved.hash}${quote})`;
  });
}

/** The page with each stylesheet link it has a source for replaced by a style element. */
export function inlineStylesheets(html: string, source: StylesheetSource): string {
  return html.replace(STYLESHEET_LINK, (link) => {
    const href = HREF.exec(link)?.[1];
    const css = href === undefined ? null : source(href);
    if (href === undefined || css === null) return link;
    // The text closes the element only through "</style", which a stylesheet has no use for.
    return `<style>${rebaseUrls(css, href).replace(/<\/style/gi, "<\\/style")}</style>`;
  });
}

/** The build's plugin. A bundled stylesheet that no script asks for either leaves the bundle;
 * the public ones stay, as the static copies of the page link them. */
export function inlineStylesheetsPlugin(readPublic: StylesheetSource): Plugin {
  return {
    name: "vintrel-inline-stylesheets",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, { bundle }) {
        return inlineStylesheets(html, (href) => {
          const name = href.replace(/^\//, "");
          const asset = bundle?.[name];
          if (asset?.type === "asset" && name.endsWith(".css")) {
            const asked = Object.values(bundle!).some(
              (other) => other.type === "chunk" && other.code.includes(name),
            );
            if (!asked) delete bundle![name];
            return String(asset.source);
          }
          return readPublic(href);
        });
      },
    },
  };
}
