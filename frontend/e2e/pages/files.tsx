// A page for the browser tests of the start screen, the Files dialog and the hand-over: the file
// views with the page's one store, and the open document shown as its path.
// The start-up first, as the page's entry has it: its settings hold before any other module.
import { rootStore } from "../../app/startup";
import { observer } from "mobx-react-lite";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./files.css";
import { Triggers } from "../../shared/triggers";
import { CloseCurrentFileCommand } from "../../files/CloseCurrentFileCommand";
import { FilesDialog } from "../../views/files/FilesDialog";
import { NoFileOpenScreen } from "../../views/files/NoFileOpenScreen";
import { useFileAssociation } from "../../files/useFileAssociation";
import { StoreProvider, useStore } from "../../model/StoreContext";

const OpenDocument = observer(function OpenDocument() {
  const store = useStore();
  return (
    <div>
      <output aria-label="Open document">{store.file.currentFile}</output>
      <output aria-label="Items">{store.pool.items.length}</output>
      <button type="button" onClick={() => store.ui.setCommandMenu({ isOpen: true })}>
        Files
      </button>
      <button
        type="button"
        onClick={() =>
          store.commands.executeCommand(
            new CloseCurrentFileCommand(Triggers.CloseCurrentFileWithMouse),
          )
        }
      >
        Close file
      </button>
    </div>
  );
});

const FilesPage = observer(function FilesPage() {
  const store = useStore();
  useFileAssociation();
  return (
    <div className="h-screen w-screen">
      {store.file.hasDocument ? <OpenDocument /> : <NoFileOpenScreen />}
      <FilesDialog />
    </div>
  );
});

Object.defineProperty(window, "__rootStore", { value: rootStore });
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StoreProvider store={rootStore}>
      <FilesPage />
    </StoreProvider>
  </StrictMode>,
);
