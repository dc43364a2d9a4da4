import { printOptions } from "../../printing/printOptions";
import { SelectList } from "./SelectList";

export interface PrintOptionSelectProps {
  value: string;
  onChange: (option: string) => void;
}

export function PrintOptionSelect({ value, onChange }: PrintOptionSelectProps) {
  return <SelectList items={printOptions} value={value} onChange={onChange} />;
}
