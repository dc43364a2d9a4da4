// A drawing surface for tests: it records what is drawn, measures every character of a font as
// half its pixel size wide, and hands back opaque pixels of its background as the picture.
import type { DrawingSurface, TicketContext } from "../printing/ticketDrawing";

export type DrawCall =
  | { op: "fillRect"; x: number; y: number; w: number; h: number; fillStyle: string }
  | { op: "fillText"; text: string; x: number; y: number; font: string; fillStyle: string }
  | { op: "strokeRect"; x: number; y: number; w: number; h: number }
  | { op: "resize"; width: number; height: number };

const DEFAULT_FONT = "10px sans-serif";
const DEFAULT_FILL = "#000000";

export function characterWidth(font: string): number {
  const size = /(\d+)px/.exec(font);
  return size === null ? 5 : Number(size[1]) / 2;
}

const COLOURS: Record<string, [number, number, number]> = {
  white: [255, 255, 255],
  black: [0, 0, 0],
  "#adb5bd": [0xad, 0xb5, 0xbd],
};

interface SurfaceState {
  size: { width: number; height: number };
  font: string;
  fillStyle: string;
  background: string;
  readonly calls: DrawCall[];
}

function recordingContext(state: SurfaceState): TicketContext {
  const context = {
    get canvas() {
      return state.size;
    },
    get font() {
      return state.font;
    },
    set font(value: string) {
      state.font = value;
    },
    get fillStyle() {
      return state.fillStyle;
    },
    set fillStyle(value: string) {
      state.fillStyle = value;
    },
    fillRect(x: number, y: number, w: number, h: number) {
      if (x === 0 && y === 0) state.background = state.fillStyle;
      state.calls.push({ op: "fillRect", x, y, w, h, fillStyle: state.fillStyle });
    },
    fillText(text: string, x: number, y: number) {
      const { font, fillStyle } = state;
      state.calls.push({ op: "fillText", text, x, y, font, fillStyle });
    },
    strokeRect(x: number, y: number, w: number, h: number) {
      state.calls.push({ op: "strokeRect", x, y, w, h });
    },
    measureText(text: string) {
      return { width: text.length * characterWidth(state.font) } as TextMetrics;
    },
    getImageData(_x: number, _y: number, width: number, height: number) {
      const rgb = COLOURS[state.background] ?? [0, 0, 0];
      const data = new Uint8ClampedArray(width * height * 4);
      for (let at = 0; at < data.length; at += 4) data.set([...rgb, 255], at);
      return { data, width, height, colorSpace: "srgb" } as ImageData;
    },
  };
  return context as unknown as TicketContext;
}

export class RecordingSurface implements DrawingSurface {
  private readonly state: SurfaceState = {
    size: { width: 300, height: 150 },
    font: DEFAULT_FONT,
    fillStyle: DEFAULT_FILL,
    background: DEFAULT_FILL,
    calls: [],
  };
  readonly context = recordingContext(this.state);

  constructor(readonly offersContext = true) {}

  get calls(): readonly DrawCall[] {
    return this.state.calls;
  }

  get width() {
    return this.state.size.width;
  }
  set width(value: number) {
    this.resize(value, this.state.size.height);
  }
  get height() {
    return this.state.size.height;
  }
  set height(value: number) {
    this.resize(this.state.size.width, value);
  }

  getContext(): TicketContext | null {
    return this.offersContext ? this.context : null;
  }

  /** Only what was drawn, without the size changes. */
  drawn(): Exclude<DrawCall, { op: "resize" }>[] {
    return this.state.calls.filter((call) => call.op !== "resize");
  }

  private resize(width: number, height: number) {
    Object.assign(this.state, {
      size: { width, height },
      font: DEFAULT_FONT,
      fillStyle: DEFAULT_FILL,
    });
    this.state.calls.push({ op: "resize", width, height });
  }
}
