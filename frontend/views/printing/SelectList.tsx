import * as Select from "@radix-ui/react-select";
import type { SelectEntry } from "../../printing/printOptions";

export interface SelectListProps {
  items: readonly SelectEntry[];
  value: string;
  onChange: (value: string) => void;
}

function descriptionLines(entry: SelectEntry): string[] {
  if (entry.description === undefined) return [];
  return typeof entry.description === "string" ? [entry.description] : entry.description;
}

function UpDownChevron() {
  return (
    <svg viewBox="0 0 15 15" width="15" height="15" aria-hidden="true" className="shrink-0">
      <path
        d="M4.5 6 7.5 3l3 3M4.5 9l3 3 3-3"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.2"
      />
    </svg>
  );
}

function ScrollMark({ up }: { up: boolean }) {
  return (
    <svg viewBox="0 0 15 15" width="15" height="15" aria-hidden="true">
      <path d={up ? "M4.5 9l3-3 3 3" : "M4.5 6l3 3 3-3"} fill="none" stroke="currentColor" />
    </svg>
  );
}

/**
 * A drop-down over entries that keeps no value of its own. The entries are keyed by their place,
 * since a value may be any text, the empty one included.
 */
export function SelectList({ items, value, onChange }: SelectListProps) {
  const current = items.findIndex((entry) => entry.value === value);
  const shown = current === -1 ? value : items[current].label;
  return (
    <Select.Root
      value={current === -1 ? "" : String(current)}
      onValueChange={(key) => onChange(items[Number(key)].value)}
    >
      <Select.Trigger className="flex h-10 min-w-36 w-full items-center justify-between gap-2 rounded-md border border-app-border px-3 text-base outline-none hover:bg-app-background-hover focus-visible:border-app-accent data-[state=open]:bg-app-background1">
        <span className="truncate">
          <Select.Value placeholder={shown}>{shown}</Select.Value>
        </span>
        <Select.Icon>
          <UpDownChevron />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          position="item-aligned"
          className="select-list-content z-50 max-h-(--radix-select-content-available-height) min-w-(--radix-select-trigger-width) max-w-96 overflow-hidden rounded-md border border-app-border bg-app-background2 text-app-text1 shadow-lg"
        >
          <Select.ScrollUpButton className="flex h-5 items-center justify-center">
            <ScrollMark up />
          </Select.ScrollUpButton>
          <Select.Viewport className="p-1">
            {items.map((entry, index) => (
              <Select.Item
                key={index}
                value={String(index)}
                textValue={entry.label}
                className="flex cursor-default select-none gap-2 rounded px-2 py-1.5 text-base outline-none data-highlighted:bg-app-background-hover"
              >
                <span className="w-3 shrink-0 text-sm">
                  <Select.ItemIndicator>✓</Select.ItemIndicator>
                </span>
                <span className="flex flex-col">
                  <span className="text-sm">
                    <Select.ItemText>{entry.label}</Select.ItemText>
                  </span>
                  {descriptionLines(entry).map((line, at) => (
                    <span key={at} className="text-xs text-app-text2">
                      {line}
                    </span>
                  ))}
                </span>
              </Select.Item>
            ))}
          </Select.Viewport>
          <Select.ScrollDownButton className="flex h-5 items-center justify-center">
            <ScrollMark up={false} />
          </Select.ScrollDownButton>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
