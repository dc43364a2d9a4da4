// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { runInAction } from "mobx";
import { observer } from "mobx-react-lite";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../bridge";
import type { RootStore } from "../app/RootStore";
import { StoreContext } from "../model/StoreContext";
import { id, quietConsole, recorded, storeWith } from "../testing/testSupport";
import type { PrintOption } from "../preferences/ConfigurationStore";
import { decodePrintJob } from "../testing/escposDecoder";
import { encodePrintJob } from "./escposJob";
import { buildPrintItems } from "./printItems";
import { RecordingSurface } from "../testing/recordingSurface";
import { drawPrintJob, usePrintJob, type PrintJob } from "./usePrintJob";
import { renderPrintItem } from "./ticketDrawing";

vi.mock("../bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge")>()),
  invoke: vi.fn(),
}));
const invokeMock = vi.mocked(invoke);
// The root store reads the preferences when it is made; only the printing calls matter here.
const printCalls = () =>
  invokeMock.mock.calls.filter(([name]) => !name.startsWith("plugin:store|"));

// House holds the tasks Sweep and Windows; Shop stands alone.
function outline(): RootStore {
  const store = storeWith([
    { id: id("house"), position: "a0", text: "House" },
    { id: id("sweep"), parent_id: id("house"), position: "a0", text: "Sweep" },
    { id: id("windows"), parent_id: id("house"), position: "a1", text: "Windows" },
    { id: id("shop"), position: "a1", text: "Shop" },
  ]);
  store.file.setCurrentFile("/doc.vrl");
  return store;
}

function mount(store: RootStore, background = "#adb5bd", offersContext = true) {
  const job = { current: undefined as unknown as PrintJob };
  const surfaces: RecordingSurface[] = [];
  const createSurface = () => {
    const surface = new RecordingSurface(offersContext);
    surfaces.push(surface);
    return surface;
  };
  const Probe = observer(function Probe() {
    job.current = usePrintJob(background, createSurface);
    return null;
  });
  render(
    <StoreContext.Provider value={store}>
      <Probe />
    </StoreContext.Provider>,
  );
  return { job, surfaces };
}

const open = (store: RootStore, names: string[]) =>
  act(() => store.ui.setPrintDialog({ isOpen: true, firstLevelItemIds: names.map(id) }));

const setOption = (store: RootStore, option: string) =>
  act(() =>
    runInAction(() => {
      store.configuration.printOption = option as PrintOption;
    }),
  );

beforeEach(() => {
  vi.useFakeTimers();
  invokeMock.mockReset();
  invokeMock.mockResolvedValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the tickets of the dialog", () => {
  it("has none while the dialog is closed, and sends nothing", async () => {
    const { job } = mount(outline());
    expect(job.current).toMatchObject({ previewImageCount: 0, totalLineCount: 0 });
    await act(() => job.current.handlePrint());
    expect(printCalls()).toEqual([]);
    expect(job.current.isPrinting).toBe(false);
  });

  it("builds, counts and measures the tickets of the ids", () => {
    const store = outline();
    const { job } = mount(store);
    open(store, ["shop", "house"]);
    setOption(store, "folder_or_task");
    const { previewImages, previewImageCount, totalLineCount } = job.current;
    expect(previewImages.map(({ id: ticket, width, height }) => [ticket, width, height])).toEqual([
      [id("shop"), 640, 152],
      [id("house"), 640, 312],
    ]);
    expect([previewImageCount, totalLineCount]).toEqual([2, 4]);
  });

  it("draws a preview picture on the preview background when asked", () => {
    const store = outline();
    const { job, surfaces } = mount(store);
    open(store, ["shop"]);
    const before = surfaces.length;
    const picture = job.current.previewImages[0].drawImage();
    expect([picture.width, picture.height]).toEqual([640, 152]);
    expect(surfaces.length).toBe(before + 1);
    expect(surfaces.at(-1)?.drawn()[0]).toMatchObject({ op: "fillRect", fillStyle: "#adb5bd" });
  });

  it("keeps the very same preview until the ids or the two preferences change", () => {
    const store = outline();
    const { job } = mount(store);
    open(store, ["shop"]);
    const first = job.current.previewImages;
    act(() => store.ui.setPrintDialog({ ...store.ui.printDialog }));
    expect(job.current.previewImages).toBe(first);
    act(() => recorded(store, () => store.pool.getItemById(id("shop"))?.updateText("Market")));
    expect(job.current.previewImages).toBe(first);
    act(() => runInAction(() => (store.configuration.printBreadcrumb = false)));
    expect(job.current.previewImages).not.toBe(first);
    open(store, ["shop"]);
    expect(job.current.previewImages).toHaveLength(1);
  });

  it("empties when the dialog closes", () => {
    const store = outline();
    const { job } = mount(store);
    open(store, ["shop"]);
    act(() => store.ui.setPrintDialog({ isOpen: false }));
    expect(job.current).toMatchObject({ previewImageCount: 0, totalLineCount: 0 });
  });

  it("shows an empty preview, with a console error, when tickets cannot be drawn", () => {
    const { error } = quietConsole();
    const store = outline();
    const { job } = mount(store, "#adb5bd", false);
    open(store, ["shop"]);
    expect(job.current).toMatchObject({ previewImageCount: 0, totalLineCount: 1 });
    expect(error).toHaveBeenCalledWith(
      "Could not draw the print preview:",
      new Error("Could not create canvas context"),
    );
  });
});

describe("isPreviewLoading", () => {
  it("holds for 300 ms after each drawing", () => {
    const store = outline();
    const { job } = mount(store);
    act(() => vi.advanceTimersByTime(300));
    expect(job.current.isPreviewLoading).toBe(false);
    open(store, ["shop"]);
    expect(job.current.isPreviewLoading).toBe(true);
    act(() => vi.advanceTimersByTime(299));
    expect(job.current.isPreviewLoading).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(job.current.isPreviewLoading).toBe(false);
  });

  it("is cleared by the first timer when two drawings come 200 ms apart", () => {
    const store = outline();
    const { job } = mount(store);
    open(store, ["shop", "house"]);
    act(() => vi.advanceTimersByTime(200));
    setOption(store, "individual_recursive");
    expect(job.current.isPreviewLoading).toBe(true);
    act(() => vi.advanceTimersByTime(100));
    expect(job.current.isPreviewLoading).toBe(false);
  });
});

describe("handlePrint", () => {
  function printCall() {
    const [name, args] = printCalls()[0];
    const { printer, data } = args as { printer: string; data: number[] };
    return { name, printer, data };
  }

  it.each<[string, string]>([
    ["the chosen printer", "Receipt"],
    ["no printer chosen yet", ""],
  ])("sends one job of every ticket to %s", async (_, printer) => {
    const store = outline();
    // Chosen as the dialog chooses them, so that the preferences' load does not undo them while
    // the job is drawn.
    void store.configuration.updateLastPrinter(printer);
    void store.configuration.updatePrintOption("folder_or_task");
    const { job } = mount(store);
    open(store, ["house", "shop"]);
    await act(() => job.current.handlePrint());
    const call = printCall();
    expect([call.name, call.printer]).toEqual(["print", printer]);
    expect(call.data.every((byte) => Number.isInteger(byte) && byte >= 0 && byte <= 255)).toBe(
      true,
    );
    // Shop (152 rows) then House with its two tasks (312 rows).
    expect(decodePrintJob(call.data).map((ticket) => ticket.bandCount)).toEqual([7, 13]);
  });

  it("sends the job as one array of bytes, not a list of numbers", async () => {
    const store = outline();
    const { job } = mount(store);
    open(store, ["shop"]);
    await act(() => job.current.handlePrint());
    const { data } = printCall();
    expect(data).toBeInstanceOf(Uint8Array);
    expect(decodePrintJob(data)).toHaveLength(1);
  });

  it("draws the job on white whatever the preview's background", async () => {
    const store = outline();
    const { job, surfaces } = mount(store, "black");
    open(store, ["shop"]);
    const before = surfaces.length;
    await act(() => job.current.handlePrint());
    expect(surfaces.slice(before).map((surface) => surface.drawn()[0])).toMatchObject([
      { op: "fillRect", fillStyle: "white" },
    ]);
    const [ticket] = decodePrintJob(printCall().data);
    expect(ticket.dots.every((dot) => dot === 0)).toBe(true);
  });

  it("reads the printer when it sends, and is printing until the answer", async () => {
    const store = outline();
    let answer: (value: unknown) => void = () => undefined;
    invokeMock.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const { job } = mount(store);
    open(store, ["shop"]);
    runInAction(() => (store.configuration.lastPrinter = "Late choice"));
    let done = false;
    let printing: Promise<void> = Promise.resolve();
    act(() => {
      printing = job.current.handlePrint().then(() => {
        done = true;
      });
    });
    await act(async () => {
      await Promise.resolve();
    });
    expect(job.current.isPrinting).toBe(true);
    expect(printCall().printer).toBe("Late choice");
    expect(done).toBe(false);
    await act(async () => {
      answer(null);
      await printing;
    });
    expect([done, job.current.isPrinting]).toEqual([true, false]);
  });

  it.each<[string, () => void, unknown]>([
    [
      "a rejected print",
      () => invokeMock.mockRejectedValue("Printer 'Gone' not found in system"),
      "Printer 'Gone' not found in system",
    ],
    [
      "a ticket that cannot be drawn",
      () => undefined,
      new Error("Could not create canvas context"),
    ],
  ])("passes on %s and stops printing", async (what, arrange, failure) => {
    quietConsole();
    arrange();
    const store = outline();
    const { job } = mount(store, "#adb5bd", what === "a rejected print");
    open(store, ["shop"]);
    let outcome: unknown = "resolved";
    await act(() =>
      job.current.handlePrint().catch((error: unknown) => {
        outcome = error;
      }),
    );
    expect(outcome).toEqual(failure);
    expect(job.current.isPrinting).toBe(false);
  });
});

describe("drawPrintJob", () => {
  it("asks for a turn before each ticket by its lines and writes the job drawn at once, byte for byte", async () => {
    vi.useRealTimers();
    const store = outline();
    const printItems = buildPrintItems(
      [id("shop"), id("house"), id("windows")],
      "folder_or_task",
      true,
      store,
    );
    const surfaces: RecordingSurface[] = [];
    const createSurface = () => {
      const surface = new RecordingSurface(true);
      surfaces.push(surface);
      return surface;
    };
    // Each ticket's drawing begins by filling its background.
    const ticketsDrawn = () =>
      surfaces.flatMap((surface) => surface.drawn()).filter((call) => call.op === "fillRect")
        .length;
    const turns: { drawn: number; size: number | undefined }[] = [];
    const job = await drawPrintJob(printItems, createSurface, (size) => {
      turns.push({ drawn: ticketsDrawn(), size });
      return Promise.resolve();
    });

    // The tasks first, Shop alone and Windows under House; then House with its two tasks.
    expect(turns).toEqual([
      { drawn: 0, size: 1 },
      { drawn: 1, size: 2 },
      { drawn: 2, size: 3 },
    ]);
    const atOnce = encodePrintJob(
      printItems.map((printItem) => renderPrintItem(printItem, undefined, createSurface)),
    );
    expect(job).toEqual(atOnce);
    expect(decodePrintJob(job)).toHaveLength(3);
  });
});
