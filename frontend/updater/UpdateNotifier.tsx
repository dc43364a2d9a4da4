import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useToastManager, type ToastManager } from "../shared/toasts";
import { invoke, listen, updateTarget, type UnlistenFn } from "../bridge";
import { process } from "../bridge/plugins";
import { requestSaveBeforeClose } from "../files/closeRequest";
import { UPDATE_DOWNLOAD_EVENT, type UpdateInfo, type UpdatePhase } from "./types";
import { UpdateToastList } from "./UpdateToastList";

/** Milliseconds between a finished install and the restart, so the user sees it completed. */
export const RESTART_DELAY_MS = 1000;

// One check per page load, however often the notifier is mounted; a failed check waits for the
// next launch.
let updateCheckPerformed = false;

function logCheckFailure(error: unknown) {
  console.error("Failed to check for updates:", error);
  if (error instanceof Error) console.error("Error stack:", error.stack);
}

async function checkForUpdate(): Promise<UpdateInfo> {
  // The host names its releases after its own processor; without a target its updater uses it.
  const target = updateTarget();
  console.log("Calling check_for_update with target:", target);
  const info = await invoke<UpdateInfo>("check_for_update", target === undefined ? {} : { target });
  console.log("Update check result:", info);
  return info;
}

function onDownloadEvent(payload: unknown, setPhase: (phase: UpdatePhase) => void) {
  console.log("Received download event:", payload);
  if (typeof payload !== "object" || payload === null) return;
  const { event, data } = payload as {
    event?: unknown;
    data?: { content_length?: unknown; chunk_length?: unknown };
  };
  switch (event) {
    case "Started":
      console.log("Download started - Content length:", data?.content_length);
      setPhase("downloading");
      break;
    case "Progress":
      // Logged only: a state change per chunk would re-render for every few kilobytes.
      console.log("Download progress:", data?.chunk_length, "bytes");
      break;
    case "Finished":
      console.log("Download completed, switching to installation phase");
      setPhase("installing");
      break;
  }
}

/**
 * Downloads and installs the update, following its progress events: true once it is installed.
 * A failure is logged, and a fresh check puts back the native side's pending update, which the
 * failed attempt used up, so that the retry offered next can work.
 */
async function downloadAndInstall(setPhase: (phase: UpdatePhase) => void): Promise<boolean> {
  let unlisten: UnlistenFn | undefined;
  try {
    // Subscribed before the call, so no event of this install is missed.
    unlisten = await listen(UPDATE_DOWNLOAD_EVENT, ({ payload }) =>
      onDownloadEvent(payload, setPhase),
    );
    console.log("Calling download_and_install_update");
    await invoke("download_and_install_update");
  } catch (error) {
    unlisten?.();
    console.error("Failed to install update:", error);
    if (error instanceof Error) {
      console.error("Update error stack:", error.stack);
      console.error("Update error name:", error.name);
      console.error("Update error message:", error.message);
    }
    console.log("Checking for updates again before offering a retry");
    try {
      const info = await checkForUpdate();
      if (!info.available) console.log("No update available - application is up to date");
    } catch (checkError) {
      logCheckFailure(checkError);
    }
    return false;
  }
  console.log("Download and installation completed successfully");
  setPhase("completed");
  unlisten();
  return true;
}

/** Checks for an update and, when there is one, adds its toast: the toast's id, if any. */
async function offerUpdate(
  toastManager: () => ToastManager,
  install: () => Promise<void>,
): Promise<string | undefined> {
  try {
    const info = await checkForUpdate();
    if (!info.available) {
      console.log("No update available - application is up to date");
      return undefined;
    }
    const { version } = info;
    console.log(`Update available: version ${version}`);
    return toastManager().add({
      title: "Update Available",
      description: `Version ${version} is available. Update now to get the latest features and improvements.`,
      kind: "info",
      timeout: 0,
      actionLabel: "Install & Restart",
      onAction: () => {
        console.log(`Starting real update process for version ${version}`);
        void install();
      },
    });
  } catch (error) {
    logCheckFailure(error);
    return undefined;
  }
}

/** Checks for a newer version once per page load and offers to install it in a toast. */
export function UpdateNotifier() {
  const [isInstalling, setIsInstalling] = useState(false);
  const [updatePhase, setUpdatePhase] = useState<UpdatePhase>("downloading");

  // The check answers later; its toast goes to the manager current at that moment.
  const toastManager = useToastManager();
  const toastManagerRef = useRef(toastManager);
  useEffect(() => {
    toastManagerRef.current = toastManager;
  }, [toastManager]);
  const [updateToastId, setUpdateToastId] = useState<string>();

  const backToIdle = useCallback(() => {
    setIsInstalling(false);
    setUpdatePhase("downloading");
  }, []);

  const restart = useCallback(async () => {
    console.log("Attempting to relaunch application...");
    try {
      // The new process starts from the file: what the page still holds must be in it first.
      if (!(await requestSaveBeforeClose())) {
        console.log("Relaunch called off: the window stays open with its unsaved changes");
        backToIdle();
        return;
      }
      await process.relaunch();
      console.log("Application relaunch initiated");
    } catch (error) {
      console.error("Failed to relaunch application:", error);
      backToIdle();
    }
  }, [backToIdle]);

  const installUpdate = useCallback(async () => {
    console.log("Starting download and installation of the update");
    setIsInstalling(true);
    setUpdatePhase("downloading");
    if (!(await downloadAndInstall(setUpdatePhase))) {
      backToIdle();
      console.warn("Update installation failed - user will need to retry");
      return;
    }
    setTimeout(() => void restart(), RESTART_DELAY_MS);
  }, [backToIdle, restart]);

  useEffect(() => {
    if (updateCheckPerformed) {
      console.log("Update check already performed globally, skipping");
      return;
    }
    updateCheckPerformed = true;
    console.log("Starting update check");
    void offerUpdate(() => toastManagerRef.current, installUpdate).then((id) => {
      if (id !== undefined) setUpdateToastId(id);
    });
  }, [installUpdate]);

  return createPortal(
    <div className="fixed top-4 right-4 z-50 w-96">
      <UpdateToastList
        isInstalling={isInstalling}
        updatePhase={updatePhase}
        updateToastId={updateToastId}
      />
    </div>,
    document.body,
  );
}
