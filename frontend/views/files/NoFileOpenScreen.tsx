import { AppVersionLabel } from "./AppVersionLabel";
import { FileActions } from "./FileActions";
import { PanelHeader } from "./PanelHeader";

/** Shown in place of the columns while no document is open. In a window too low for the card and
 * the label below it, the card shrinks and scrolls its recent files, and the label stays whole. */
export function NoFileOpenScreen() {
  return (
    <div className="flex h-screen w-screen flex-col items-center justify-center bg-app-background1 text-app-text1">
      <div className="min-h-0 w-[500px] max-w-[calc(100vw-3rem)] overflow-y-auto rounded-lg border border-app-border bg-app-background1 shadow-lg">
        <PanelHeader
          title={<h1>No File Open</h1>}
          description="Create a new file or open an existing one"
        />
        <FileActions />
      </div>
      <AppVersionLabel className="mt-2 text-xs" showPrefix showName />
    </div>
  );
}
