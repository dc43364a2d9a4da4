import { Fragment, memo, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { ImagePreviewCanvas } from "./ImagePreviewCanvas";
import { useScrollViewport } from "./ScrollPanel";
import type { PreviewImage } from "../../printing/usePrintJob";

// Pictures are drawn a panel's height ahead of the scrolling, and dropped once far out of view.
const AHEAD = "100% 0px";

function useInView(target: RefObject<HTMLElement | null>): boolean {
  const root = useScrollViewport();
  const [inView, setInView] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = target.current;
    if (element === null || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => setInView(entries[entries.length - 1].isIntersecting),
      { root, rootMargin: AHEAD },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [root, target]);
  return inView;
}

function drawn(image: PreviewImage): ImageData | null {
  try {
    return image.drawImage();
  } catch (error) {
    console.error("Could not draw the print preview:", error);
    return null;
  }
}

function PreviewSlot({ image, backgroundColor }: { image: PreviewImage; backgroundColor: string }) {
  const slot = useRef<HTMLDivElement>(null);
  const inView = useInView(slot);
  const imageData = useMemo(() => (inView ? drawn(image) : null), [inView, image]);
  return (
    <div
      ref={slot}
      data-ticket={image.id}
      className="relative box-content w-full pt-[20px]"
      style={{ aspectRatio: `${image.width} / ${image.height}`, backgroundColor }}
    >
      {imageData !== null && (
        <div className="absolute inset-0">
          <ImagePreviewCanvas imageData={imageData} backgroundColor={backgroundColor} />
        </div>
      )}
    </div>
  );
}

/**
 * The tickets one below the other, each followed by a black rule; only those near view drawn. The
 * dialog updates as a print starts and ends; a preview of many tickets stays as it is then.
 */
export const TicketPreview = memo(function TicketPreview({
  images,
  backgroundColor,
}: {
  images: readonly PreviewImage[];
  backgroundColor: string;
}) {
  return images.map((image) => (
    <Fragment key={image.key}>
      <PreviewSlot image={image} backgroundColor={backgroundColor} />
      <div className="h-[2px] w-full bg-black" />
    </Fragment>
  ));
});
