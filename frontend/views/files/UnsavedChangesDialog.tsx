import * as Dialog from "@radix-ui/react-dialog";
import { observer } from "mobx-react-lite";
import { useStore } from "../../model/StoreContext";
import { Icon } from "../Icon";
import { fileNameFromPath } from "../../files/paths";

const button =
  "whitespace-nowrap rounded-md px-4 py-2 outline-none focus-visible:ring-2 focus-visible:ring-app-accent";

/**
 * Asked while the window is closing and the document still cannot be saved: try again, close
 * without saving, or keep the window. Dismissing it keeps the window.
 */
export const UnsavedChangesDialog = observer(function UnsavedChangesDialog() {
  const { file } = useStore();
  const question = file.closeQuestion;
  return (
    <Dialog.Root
      open={question !== null}
      onOpenChange={(open) => open || file.answerCloseQuestion("keep")}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/60" />
        <Dialog.Content
          role="alertdialog"
          className="unsaved-changes-dialog fixed top-1/2 left-1/2 z-50 w-[560px] max-w-[calc(100vw-3rem)] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-app-background1 p-6 text-app-text1 shadow-xl outline-none"
        >
          <div className="flex items-start gap-3">
            <Icon name="warning" aria-hidden="true" className="text-[1.75rem] text-app-icon" />
            <div className="flex-1">
              <Dialog.Title className="text-lg">The document could not be saved</Dialog.Title>
              <Dialog.Description className="mt-2 text-sm text-app-text2">
                {question !== null &&
                  `${question.words} Your latest changes to ${fileNameFromPath(question.path)} are not in the file yet.`}
              </Dialog.Description>
            </div>
          </div>
          <div className="mt-6 flex justify-end gap-2">
            <button
              type="button"
              className={`${button} border border-app-border bg-app-background1 hover:bg-app-background-hover`}
              onClick={() => file.answerCloseQuestion("discard")}
            >
              Close without saving
            </button>
            <button
              type="button"
              className={`${button} border border-app-border bg-app-background1 hover:bg-app-background-hover`}
              onClick={() => file.answerCloseQuestion("keep")}
            >
              Keep the window open
            </button>
            <button
              type="button"
              autoFocus
              className={`${button} bg-app-accent text-app-text1 hover:bg-app-background-hover`}
              onClick={() => file.answerCloseQuestion("retry")}
            >
              Try again
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
});
