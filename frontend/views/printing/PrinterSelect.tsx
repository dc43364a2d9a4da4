import { useEffect, useMemo, useRef, useState } from "react";
import { invoke } from "../../bridge";
import type { SelectEntry } from "../../printing/printOptions";
import { SelectList } from "./SelectList";

/** A print destination as the native side lists it. */
export interface PrinterDTO {
  name: string;
  state: "READY" | "OFFLINE" | "PAUSED" | "PRINTING" | "UNKNOWN";
  is_default: boolean;
}

export interface PrinterSelectProps {
  value: string;
  onChange: (printer: string) => void;
}

type Listing =
  | { state: "looking" }
  | { state: "listed"; printers: PrinterDTO[] }
  | { state: "failed"; reason: string };

const LOOKING_FOR_PRINTERS = "Looking for printers...";

const NO_PRINTERS: PrinterDTO[] = [];

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The system's printers by name; the list is asked for once each time the select is shown. Until
 * it comes the select offers the stored name alone and says that it is looking; when the print
 * system does not answer it says so, and a job can still go to the stored name.
 */
export function PrinterSelect({ value, onChange }: PrinterSelectProps) {
  const [listing, setListing] = useState<Listing>({ state: "looking" });
  // Kept across the development double mount, so that one showing asks once.
  const request = useRef<Promise<PrinterDTO[]> | null>(null);
  useEffect(() => {
    request.current ??= invoke<PrinterDTO[]>("get_all_printers");
    let shown = true;
    request.current.then(
      (printers) => {
        if (shown) setListing({ state: "listed", printers });
      },
      (error: unknown) => {
        if (shown) setListing({ state: "failed", reason: reasonOf(error) });
      },
    );
    return () => {
      shown = false;
    };
  }, []);
  const printers = listing.state === "listed" ? listing.printers : NO_PRINTERS;
  const items = useMemo<SelectEntry[]>(
    () => printers.map((printer) => ({ value: printer.name, label: printer.name })),
    [printers],
  );
  return (
    <>
      <SelectList items={items} value={value} onChange={onChange} />
      {listing.state === "looking" && (
        <div role="status" className="mt-1 text-sm text-app-text2">
          {LOOKING_FOR_PRINTERS}
        </div>
      )}
      {listing.state === "failed" && (
        <div
          role="alert"
          className="mt-1 rounded-sm bg-[oklch(93.6%_0.032_17.717)] p-2 text-sm text-[oklch(44.4%_0.177_26.899)]"
        >
          {listing.reason}
        </div>
      )}
    </>
  );
}
