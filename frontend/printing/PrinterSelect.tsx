import { useEffect, useMemo, useRef, useState } from "react";
import { invoke } from "../bridge";
import type { SelectEntry } from "./printOptions";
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

/** The system's printers by name; the list is asked for once each time the select is shown. */
export function PrinterSelect({ value, onChange }: PrinterSelectProps) {
  const [printers, setPrinters] = useState<PrinterDTO[]>([]);
  // Kept across the development double mount, so that one showing asks once.
  const request = useRef<Promise<PrinterDTO[]> | null>(null);
  useEffect(() => {
    request.current ??= invoke<PrinterDTO[]>("get_all_printers");
    let shown = true;
    request.current.then(
      (list) => {
        if (shown) setPrinters(list);
      },
      // Without a list the select still offers the stored name, and a job can go to it.
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, []);
  const items = useMemo<SelectEntry[]>(
    () => printers.map((printer) => ({ value: printer.name, label: printer.name })),
    [printers],
  );
  return <SelectList items={items} value={value} onChange={onChange} />;
}
