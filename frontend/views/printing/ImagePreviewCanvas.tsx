import { useLayoutEffect, useRef } from "react";

export interface ImagePreviewCanvasProps {
  imageData: ImageData;
  backgroundColor: string;
}

/** Paints a ticket picture at its own size, scaled down to fit the block it fills. */
export function ImagePreviewCanvas({ imageData, backgroundColor }: ImagePreviewCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const element = canvas.current;
    if (element === null) return;
    element.width = imageData.width;
    element.height = imageData.height;
    element.getContext("2d")?.putImageData(imageData, 0, 0);
  }, [imageData]);
  return (
    <div className="h-full w-full pt-[20px]" style={{ backgroundColor }}>
      <canvas ref={canvas} className="mx-auto block max-h-full max-w-full" />
    </div>
  );
}
