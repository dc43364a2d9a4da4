import * as Dialog from "@radix-ui/react-dialog";
import { observer } from "mobx-react-lite";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import { useStore } from "../../model/StoreContext";
import type { PrintOption } from "../../preferences/ConfigurationStore";
import { Icon } from "../Icon";
import { PrinterSelect } from "./PrinterSelect";
import { PrintOptionSelect } from "./PrintOptionSelect";
import { ScrollPanel } from "./ScrollPanel";
import { PREVIEW_BACKGROUND } from "../../printing/ticketDrawing";
import { TicketPreview } from "./TicketPreview";
import { ToggleSwitch } from "./ToggleSwitch";
import { usePrintJob, type PrintJob } from "../../printing/usePrintJob";
import "./printing.css";

export const LARGE_PRINT_LINES = 200;

// Keys that move within the dialog's controls and must not reach the outline's shortcuts.
const CONTAINED_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End"]);

function containKeys(event: KeyboardEvent) {
  if (CONTAINED_KEYS.has(event.key)) event.stopPropagation();
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function Notice({ tone, children }: { tone: "error" | "warning"; children: ReactNode }) {
  const colours =
    tone === "error"
      ? "bg-[oklch(93.6%_0.032_17.717)] text-[oklch(44.4%_0.177_26.899)]"
      : "bg-[oklch(97.3%_0.071_103.193)] text-[oklch(47.6%_0.114_61.907)]";
  return (
    <div
      role={tone === "error" ? "alert" : "status"}
      className={`mt-4 rounded-sm p-2 text-sm ${colours}`}
    >
      <Icon name="warning" aria-hidden="true" />
      {children}
    </div>
  );
}

function Spinner({ className }: { className: string }) {
  return (
    <span
      aria-hidden="true"
      className={`inline-block animate-spin rounded-full border-2 border-t-transparent ${className}`}
    />
  );
}

const button =
  "flex items-center gap-2 rounded-md px-4 py-2 disabled:cursor-not-allowed disabled:opacity-50";

/** The dialog's content, made anew at each opening: printer list, settings, preview, buttons. */
const PrintDialogContent = observer(function PrintDialogContent({
  job,
  onClose,
}: {
  job: PrintJob;
  onClose: () => void;
}) {
  const { configuration, ui } = useStore();
  const [failure, setFailure] = useState<string | null>(null);
  const { previewImages, isPreviewLoading, isPrinting, totalLineCount, previewImageCount } = job;
  const nothingToPrint = previewImageCount === 0 && !isPreviewLoading;

  const print = async () => {
    // A print finished after its opening was closed must not close a later opening.
    const opening = ui.printDialog.firstLevelItemIds;
    setFailure(null);
    try {
      await job.handlePrint();
      if (ui.printDialog.isOpen && ui.printDialog.firstLevelItemIds === opening) onClose();
    } catch (error) {
      setFailure(failureText(error));
    }
  };

  return (
    <>
      <div className="flex items-start gap-3 border-b border-app-border p-6">
        <Icon name="print" aria-hidden="true" className="text-[2.25rem] text-app-icon" />
        <div className="flex-1">
          <Dialog.Title className="text-lg">Print</Dialog.Title>
          <Dialog.Description className="text-sm text-app-text2">
            The printed result may differ from what you see on screen.
          </Dialog.Description>
        </div>
        <Dialog.Close
          aria-label="Close"
          className="flex h-6 w-6 items-center justify-center text-[1.25rem] text-app-text2 outline-none hover:text-app-accent"
        >
          <Icon name="xmark" aria-hidden="true" />
        </Dialog.Close>
      </div>
      <div className="flex flex-1 gap-6">
        <div
          data-testid="print-preview"
          className="my-3 ml-3 max-h-[380px] w-1/3 overflow-hidden rounded-md"
          style={{ backgroundColor: PREVIEW_BACKGROUND }}
        >
          <ScrollPanel>
            {isPreviewLoading ? (
              <div className="flex h-full items-center justify-center pt-16">
                <Spinner className="h-8 w-8 border-app-accent" />
              </div>
            ) : (
              <TicketPreview images={previewImages} backgroundColor={PREVIEW_BACKGROUND} />
            )}
          </ScrollPanel>
        </div>
        <div className="flex w-2/3 flex-col py-3 pr-3">
          <div className="mb-1 text-app-text2">Printer</div>
          <PrinterSelect
            value={configuration.lastPrinter}
            onChange={(printer) => void configuration.updateLastPrinter(printer)}
          />
          <div className="mb-1 mt-4 text-app-text2">Option</div>
          <PrintOptionSelect
            value={configuration.printOption}
            onChange={(option) => void configuration.updatePrintOption(option as PrintOption)}
          />
          <div className="mb-1 mt-4 text-app-text2">Print breadcrumb</div>
          <ToggleSwitch
            aria-label="Print breadcrumb"
            checked={configuration.printBreadcrumb}
            onChange={(on) => void configuration.updatePrintBreadcrumb(on)}
          />
          {nothingToPrint && <Notice tone="error"> Nothing to print</Notice>}
          {totalLineCount > LARGE_PRINT_LINES && (
            <Notice tone="warning"> You are about to print a large number of items.</Notice>
          )}
          {failure !== null && <Notice tone="error"> {failure}</Notice>}
          <div className="mt-6 flex gap-3">
            <button
              type="button"
              className={`${button} bg-app-accent text-app-text1 enabled:hover:bg-app-background-hover`}
              disabled={isPrinting || isPreviewLoading || previewImageCount === 0}
              onClick={() => void print()}
            >
              {isPrinting ? (
                <>
                  <Spinner className="h-4 w-4 border-white" />
                  Printing...
                </>
              ) : (
                "Print"
              )}
            </button>
            <button
              type="button"
              className={`${button} border border-app-border bg-app-background1 enabled:hover:bg-app-background-hover`}
              disabled={isPrinting}
              onClick={onClose}
            >
              Cancel
            </button>
          </div>
        </div>
      </div>
    </>
  );
});

/** The print dialog, rendered for the life of the page and shown while the store says so. */
export const PrintDialog = observer(function PrintDialog() {
  const { ui } = useStore();
  const job = usePrintJob(PREVIEW_BACKGROUND);
  const close = () => ui.setPrintDialog({ isOpen: false });
  return (
    <Dialog.Root open={ui.printDialog.isOpen} onOpenChange={(open) => open || close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/60" />
        <Dialog.Content
          onKeyDown={containKeys}
          onKeyUp={containKeys}
          // Only the primary button dismisses from the backdrop.
          onPointerDownOutside={(event) => {
            if (event.detail.originalEvent.button !== 0) event.preventDefault();
          }}
          className="print-dialog fixed z-50 flex w-[600px] max-w-[calc(100vw-3rem)] flex-col overflow-x-hidden overflow-y-auto rounded-lg bg-app-background1 text-app-text1 shadow-xl outline-none"
        >
          <PrintDialogContent job={job} onClose={close} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
});
