import { observer } from "mobx-react-lite";
import { runInAction } from "mobx";
import type { ReactNode } from "react";
import type { AnyCommand } from "../../commands/Command";
import { Triggers } from "../../shared/triggers";
import { useStore } from "../../model/StoreContext";
import { NewFileCommand } from "../../files/NewFileCommand";
import { OpenFileCommand } from "../../files/OpenFileCommand";
import { PanelIcon } from "./PanelIcon";
import { fileNameFromPath, shortenFolderPath } from "../../files/paths";

const FOLDER_LINE_LENGTH = 30;

export interface FileActionsProps {
  onOperationComplete?: () => void;
  className?: string;
}

function ActionButton({
  icon,
  onClick,
  children,
}: {
  icon: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full cursor-pointer items-center rounded-md px-3 py-2 text-left text-app-text1 hover:bg-app-background-hover"
    >
      <PanelIcon name={icon} className="mr-3 text-app-icon" />
      {children}
    </button>
  );
}

/** The file panel: new, open, and the recent files, newest first. */
export const FileActions = observer(function FileActions({
  onOperationComplete,
  className = "",
}: FileActionsProps) {
  const store = useStore();
  const { recentFiles } = store.configuration;

  // The panel's part ends when the command is handed over; the command's own dialogs come later.
  const run = (command: AnyCommand) => {
    store.commands.executeCommand(command);
    onOperationComplete?.();
  };

  return (
    <div className={`flex w-full flex-col gap-1 px-3 py-6 ${className}`.trim()}>
      <div className="text-app-text2">Actions</div>
      <ActionButton icon="file" onClick={() => run(new NewFileCommand(Triggers.NewFileWithMouse))}>
        New file
      </ActionButton>
      <ActionButton
        icon="folder-open"
        onClick={() => run(new OpenFileCommand(Triggers.OpenFileWithMouse))}
      >
        Open file
      </ActionButton>
      {recentFiles.length > 0 && (
        <>
          <ActionButton
            icon="trash-can-list"
            onClick={() => runInAction(() => void store.configuration.clearRecentFiles())}
          >
            Clear recent files
          </ActionButton>
          <div className="mt-3 text-app-text2">Recent files</div>
          {recentFiles.map((path) => (
            <ActionButton
              key={path}
              icon="file-text"
              onClick={() => run(new OpenFileCommand(Triggers.OpenFileWithMouse, { path }))}
            >
              <span className="flex min-w-0 flex-col">
                <span className="truncate text-app-text1">{fileNameFromPath(path)}</span>
                <span className="truncate text-xs text-app-text2">
                  {shortenFolderPath(path, FOLDER_LINE_LENGTH)}
                </span>
              </span>
            </ActionButton>
          ))}
        </>
      )}
    </div>
  );
});
