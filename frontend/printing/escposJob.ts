import ReceiptPrinterEncoder, { type EncoderImage } from "@point-of-sale/receipt-printer-encoder";

export interface JobPicture {
  data: EncoderImage;
  width: number;
  height: number;
}

/**
 * One ESC/POS job for the pictures, in order: the initialisation once, then each picture as
 * 24-dot column bands (threshold 128 after flattening on white), two feed lines and a full cut.
 * Pictures are taken one at a time, so a caller that draws them lazily holds one at once.
 */
export function encodePrintJob(pictures: Iterable<JobPicture>): Uint8Array {
  const encoder = new ReceiptPrinterEncoder({ language: "esc-pos", feedBeforeCut: 2 });
  encoder.initialize().codepage("auto");
  for (const picture of pictures) {
    encoder.image(picture.data, picture.width, picture.height, "threshold", 128).cut();
  }
  return encoder.encode();
}
