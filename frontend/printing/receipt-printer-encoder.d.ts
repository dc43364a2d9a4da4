// The encoder ships no types; these cover the calls the print job makes.
declare module "@point-of-sale/receipt-printer-encoder" {
  export interface EncoderOptions {
    language?: "esc-pos" | "star-prnt" | "star-line";
    feedBeforeCut?: number;
  }

  /** ImageData, or any record with its three fields. */
  export interface EncoderImage {
    readonly data: Uint8ClampedArray;
    readonly width: number;
    readonly height: number;
  }

  export default class ReceiptPrinterEncoder {
    constructor(options?: EncoderOptions);
    initialize(): this;
    codepage(value: string): this;
    image(
      input: EncoderImage,
      width: number,
      height: number,
      algorithm?: "threshold" | "bayer" | "floydsteinberg" | "atkinson",
      threshold?: number,
    ): this;
    cut(value?: "full" | "partial"): this;
    encode(): Uint8Array;
  }
}
