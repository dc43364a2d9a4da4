import * as Switch from "@radix-ui/react-switch";

export interface ToggleSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  "aria-label"?: string;
}

/** A pill-shaped on/off switch that keeps no state of its own. */
export function ToggleSwitch({ checked, onChange, "aria-label": label }: ToggleSwitchProps) {
  return (
    <Switch.Root
      checked={checked}
      onCheckedChange={onChange}
      aria-label={label}
      className="toggle-switch outline-none focus-visible:ring-2 focus-visible:ring-app-accent"
    >
      <Switch.Thumb className="toggle-switch-knob" />
    </Switch.Root>
  );
}
