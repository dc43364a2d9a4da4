import type { PrintItem } from "./printItems";
import { declareTicketFaces } from "./ticketFaces";
import { BREADCRUMB_FONT, CHECKLIST_FONT, TITLE_FONT } from "./ticketDrawing";

const TICKET_FONTS = [BREADCRUMB_FONT, TITLE_FONT, CHECKLIST_FONT];

/** The page's faces, or a worker's; none where there is no font set (the unit tests' pages). */
function fontSet(): FontFaceSet | null {
  const fonts =
    typeof document !== "undefined"
      ? document.fonts
      : (globalThis as { fonts?: FontFaceSet }).fonts;
  if (fonts === undefined) return null;
  declareTicketFaces(fonts);
  return fonts;
}

/** Every character the tickets draw, once, so that each face they need is asked for. */
function ticketCharacters(printItems: readonly PrintItem[]): string {
  const characters = new Set<string>([" ", ">", "."]);
  for (const item of printItems)
    for (const text of [item.title, ...item.breadcrumb, ...item.checklist])
      for (const character of text) characters.add(character);
  return [...characters].join("");
}

/** Whether the faces that the tickets' texts need are loaded, so that measuring is final. */
export function ticketFontsLoaded(printItems: readonly PrintItem[]): boolean {
  const fonts = fontSet();
  if (fonts === null) return true;
  const text = ticketCharacters(printItems);
  return TICKET_FONTS.every((font) => fonts.check(font, text));
}

/** Loads the faces that the tickets' texts need; a face that fails to load leaves its fallback. */
export async function loadTicketFonts(printItems: readonly PrintItem[]): Promise<void> {
  const fonts = fontSet();
  if (fonts === null) return;
  const text = ticketCharacters(printItems);
  try {
    await Promise.all(TICKET_FONTS.map((font) => fonts.load(font, text)));
  } catch (error) {
    console.error("Could not load the ticket fonts:", error);
  }
}
