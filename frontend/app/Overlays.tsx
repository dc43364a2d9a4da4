import { ShortcutHelpPanel } from "../views/help/ShortcutHelpPanel";
import { FilesDialog } from "../views/files/FilesDialog";
import { UnsavedChangesDialog } from "../views/files/UnsavedChangesDialog";
import { PrintDialog } from "../views/printing/PrintDialog";
import { UpdateNotifier } from "../updater/UpdateNotifier";
import { ContextMenu } from "../views/menus/ContextMenu";

/** What the App always holds besides the columns or the start screen; each decides when it shows. */
export function Overlays() {
  return (
    <>
      <ContextMenu />
      <PrintDialog />
      <FilesDialog />
      <UnsavedChangesDialog />
      <UpdateNotifier />
      <ShortcutHelpPanel />
    </>
  );
}
