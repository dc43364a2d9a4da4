import type { ReactNode } from "react";
import { PanelIcon } from "./PanelIcon";

/** The header row of the start screen's card and of the Files dialog. */
export function PanelHeader({
  title,
  description,
  children,
}: {
  title: ReactNode;
  description: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="flex items-center gap-3 border-b border-app-border p-6">
      <PanelIcon name="files" className="text-4xl text-app-icon" />
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="text-lg">{title}</div>
        <div className="text-sm text-app-text2">{description}</div>
      </div>
      {children}
    </div>
  );
}
