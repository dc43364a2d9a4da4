/** One glyph of the icon font in its light style, by the font's icon name, in a fixed-width box. */
export function PanelIcon({ name, className = "" }: { name: string; className?: string }) {
  return (
    <i
      aria-hidden="true"
      className={`fa-light fa-${name} inline-block w-[1.25em] text-center ${className}`.trim()}
    />
  );
}
