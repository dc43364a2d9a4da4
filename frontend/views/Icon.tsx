import type { CSSProperties, HTMLAttributes } from "react";

export type IconLibrary = "light" | "regular" | "solid" | "sharp-light" | "brand";

const STYLE_CLASSES: Record<string, string> = {
  light: "fa-light",
  regular: "far",
  solid: "fas",
  "sharp-light": "fasl",
  brand: "fab",
};

export interface IconProps extends Omit<HTMLAttributes<HTMLElement>, "className" | "style"> {
  /** The glyph name; extra class names may follow it after a space. */
  name: string;
  library?: IconLibrary | string;
  fixedWidth?: boolean;
  className?: string;
  style?: CSSProperties;
  /** Degrees, any angle. */
  rotate?: number;
}

/** The class list of an icon, in the icon font's order. */
export function iconClassName({
  name,
  library = "light",
  fixedWidth = false,
  rotate,
  className = "",
}: Pick<IconProps, "name" | "library" | "fixedWidth" | "rotate" | "className">): string {
  const classes = [STYLE_CLASSES[library] ?? "fas", `fa-${name}`];
  if (fixedWidth) classes.push("fa-fw");
  if (rotate !== undefined) classes.push(`fa-rotate-${rotate}`);
  if (className !== "") classes.push(className);
  return classes.join(" ");
}

/** One glyph of the icon font. */
export function Icon({ name, library, fixedWidth, className, style, rotate, ...rest }: IconProps) {
  // The stylesheet turns any "fa-rotate-<n>" by this angle, not only by the right angles.
  const rotation =
    rotate === undefined
      ? style
      : ({ ...style, "--fa-rotate-angle": `${rotate}deg` } as CSSProperties);
  return (
    <i
      {...rest}
      className={iconClassName({ name, library, fixedWidth, rotate, className })}
      style={rotation}
    />
  );
}
