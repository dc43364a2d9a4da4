// Tickets are drawn in "Arial": the embedded metric-compatible face stands for it, so the webview,
// its workers and the browser tests measure and wrap alike whatever fonts the system has. The
// faces are declared here rather than in a stylesheet, so that a worker, which has none, declares
// the very same ones.

const FILES = import.meta.glob<string>(
  "../node_modules/@fontsource/arimo/files/arimo-*-{400,700}-normal.woff2",
  { query: "?url", import: "default", eager: true },
);

// In the order the faces are declared: where two subsets hold a character, the later one draws it.
const SUBSETS: ReadonlyArray<readonly [name: string, unicodeRange: string]> = [
  ["cyrillic-ext", "U+0460-052F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F"],
  ["cyrillic", "U+0301, U+0400-045F, U+0490-0491, U+04B0-04B1, U+2116"],
  ["greek-ext", "U+1F00-1FFF"],
  ["greek", "U+0370-0377, U+037A-037F, U+0384-038A, U+038C, U+038E-03A1, U+03A3-03FF"],
  ["hebrew", "U+0307-0308, U+0590-05FF, U+200C-2010, U+20AA, U+25CC, U+FB1D-FB4F"],
  [
    "vietnamese",
    "U+0102-0103, U+0110-0111, U+0128-0129, U+0168-0169, U+01A0-01A1, U+01AF-01B0, U+0300-0301, " +
      "U+0303-0304, U+0308-0309, U+0323, U+0329, U+1EA0-1EF9, U+20AB",
  ],
  [
    "latin-ext",
    "U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, " +
      "U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, " +
      "U+A720-A7FF",
  ],
  [
    "latin",
    "U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, " +
      "U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
  ],
];
const WEIGHTS = ["400", "700"] as const;

export interface TicketFace {
  url: string;
  weight: string;
  unicodeRange: string;
}

function fileOf(subset: string, weight: string): string {
  const url =
    FILES[`../node_modules/@fontsource/arimo/files/arimo-${subset}-${weight}-normal.woff2`];
  if (url === undefined) throw new Error(`The ticket face arimo-${subset}-${weight} is missing`);
  return url;
}

/** Every face of "Arial" the tickets may draw with, in the order of their declaration. */
export const TICKET_FACES: readonly TicketFace[] = WEIGHTS.flatMap((weight) =>
  SUBSETS.map(([subset, unicodeRange]) => ({ url: fileOf(subset, weight), weight, unicodeRange })),
);

// The page declares them as style rules: faces added to the page's font set by script made each
// later change of the page cost WebKit a long restyle (a print dialog's close, 20 ms, took 100 to
// 200 ms). A worker has no stylesheets and adds them to its own font set.
const declaredIn = new WeakSet<object>();

function faceRule({ url, weight, unicodeRange }: TicketFace): string {
  return (
    `@font-face { font-family: "Arial"; font-style: normal; font-weight: ${weight}; ` +
    `font-display: block; src: url("${url}") format("woff2"); unicode-range: ${unicodeRange}; }`
  );
}

/** Declares the faces once, for the page or for a worker; they load when a text asks for them. */
export function declareTicketFaces(fonts: FontFaceSet): void {
  if (typeof document !== "undefined") {
    if (declaredIn.has(document)) return;
    declaredIn.add(document);
    const rules = document.createElement("style");
    rules.textContent = TICKET_FACES.map(faceRule).join("\n");
    document.head.append(rules);
    return;
  }
  if (declaredIn.has(fonts)) return;
  declaredIn.add(fonts);
  for (const { url, weight, unicodeRange } of TICKET_FACES) {
    fonts.add(
      new FontFace("Arial", `url("${url}") format("woff2")`, {
        style: "normal",
        weight,
        display: "block",
        unicodeRange,
      }),
    );
  }
}
