import * as Dialog from "@radix-ui/react-dialog";
import { observer } from "mobx-react-lite";
import { useStore } from "../../model/StoreContext";
import { FileActions } from "./FileActions";
import { PanelHeader } from "./PanelHeader";
import { PanelIcon } from "./PanelIcon";

/** The file panel in a modal dialog, open while `ui.commandMenu.isOpen`. */
export const FilesDialog = observer(function FilesDialog() {
  const { ui } = useStore();
  const close = () => ui.setCommandMenu({ isOpen: false });

  return (
    <Dialog.Root
      open={ui.commandMenu.isOpen}
      onOpenChange={(open) => {
        if (!open) close();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 bg-black/60" />
        {/* Centred by layout, not by a half-pixel transform, then raised by 2rem. */}
        <div className="pointer-events-none fixed inset-0 flex items-center justify-center">
          <Dialog.Content className="pointer-events-auto relative -top-8 w-[500px] max-w-[calc(100vw-3rem)] rounded-lg bg-app-background1 text-app-text1 outline-none">
            <PanelHeader
              title={<Dialog.Title>Files</Dialog.Title>}
              description={<Dialog.Description>Create or open a file</Dialog.Description>}
            >
              <Dialog.Close
                aria-label="Close"
                className="cursor-pointer text-xl text-app-text2 outline-none hover:text-app-accent"
              >
                <PanelIcon name="xmark" />
              </Dialog.Close>
            </PanelHeader>
            <FileActions onOperationComplete={close} />
          </Dialog.Content>
        </div>
      </Dialog.Portal>
    </Dialog.Root>
  );
});
